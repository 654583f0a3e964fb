// Access tokens: only what this server signed, unchanged and unexpired, passes.
#include <gtest/gtest.h>

#include "auth/crypto.hpp"
#include "auth/jwt.hpp"

using namespace velliq::auth;

namespace {
// A fixed 32-character secret used both to sign and to verify.
const std::string secret = "0123456789abcdef0123456789abcdef";
nlohmann::json claims(std::int64_t exp) {
  return {{"sub", "11111111-2222-4333-8444-555555555555"},
          {"role", "authenticated"},
          {"exp", exp},
          {"session_id", "s-1"},
          {"email", "a@example.test"}};
}
// Only for failing results; std::get throws bad_variant_access if v holds Claims.
TokenProblem problem_of(const std::variant<Claims, TokenError>& v) { return std::get<TokenError>(v).problem; }
} // namespace

TEST(Tokens, SignedTokenVerifiesWithItsClaims) {
  const auto token = sign_token(claims(2000), secret);
  // exp 2000 verifies at 1999 but, as the next test shows, not at 2000, so the token is expired
  // from the moment now reaches exp.
  auto v = verify_token(token, secret, 1999);
  ASSERT_TRUE(std::holds_alternative<Claims>(v));
  const auto& c = std::get<Claims>(v);
  EXPECT_EQ(c.sub, "11111111-2222-4333-8444-555555555555");
  EXPECT_EQ(c.role, "authenticated");
  EXPECT_EQ(c.exp, 2000);
  EXPECT_EQ(c.session_id, "s-1");
  // No '=' anywhere means the encoding is unpadded base64url.
  EXPECT_EQ(token.find('='), std::string::npos);
}

TEST(Tokens, RefusedTokens) {
  const auto token = sign_token(claims(2000), secret);
  // The first and last dots split the token into header, payload and signature for the tampered
  // cases below.
  const auto first = token.find('.'), second = token.rfind('.');
  const std::string header = token.substr(0, first), payload = token.substr(first + 1, second - first - 1);
  // This payload raises exp but is paired with the original signature, so it must fail as
  // bad_signature rather than extend the token's life.
  const std::string forged_payload = base64url_encode(nlohmann::json(claims(999999)).dump());
  const std::string none_header = base64url_encode(R"({"alg":"none","typ":"JWT"})");
  const std::string no_exp = sign_token({{"sub", "x"}, {"role", "authenticated"}}, secret);
  const std::string text_exp = sign_token({{"sub", "x"}, {"role", "anon"}, {"exp", "2000"}}, secret);
  struct Case {
    std::string name, token;
    std::int64_t now;
    TokenProblem problem;
  };
  // Signature mismatches are bad_signature; structural faults (alg none with an empty signature, a
  // missing part, padding, bad base64, an absent or textual exp, an empty token) are malformed.
  const std::vector<Case> cases = {
      {"expired", token, 2000, TokenProblem::expired},
      {"other secret", sign_token(claims(2000), "another secret entirely, 32 bytes"), 0, TokenProblem::bad_signature},
      {"payload swapped", header + "." + forged_payload + token.substr(second), 0, TokenProblem::bad_signature},
      {"alg none", none_header + "." + payload + ".", 0, TokenProblem::malformed},
      {"two parts", header + "." + payload, 0, TokenProblem::malformed},
      {"padding", token + "=", 0, TokenProblem::malformed},
      {"not base64", header + ".@@@." + token.substr(second + 1), 0, TokenProblem::malformed},
      {"exp missing", no_exp, 0, TokenProblem::malformed},
      {"exp as text", text_exp, 0, TokenProblem::malformed},
      {"empty", "", 0, TokenProblem::malformed},
  };
  for (const auto& c : cases) {
    auto v = verify_token(c.token, secret, c.now);
    ASSERT_TRUE(std::holds_alternative<TokenError>(v)) << c.name;
    EXPECT_EQ(problem_of(v), c.problem) << c.name;
  }
  // An expired token carries the message "JWT expired" alongside its problem code.
  EXPECT_EQ(std::get<TokenError>(verify_token(token, secret, 2000)).message, "JWT expired");
}

// Header members and claims of the wrong JSON type are refused as malformed,
// never read as if they had the right one (and never throw).
TEST(Tokens, WrongTypedHeaderAndClaimsAreMalformed) {
  // Signs any header and payload with the real secret, so the refusals below come from type checks
  // rather than from the signature.
  const auto signed_with = [](const nlohmann::json& header, const nlohmann::json& payload) {
    const std::string input = base64url_encode(header.dump()) + "." + base64url_encode(payload.dump());
    return input + "." + base64url_encode(hmac_sha256(secret, input));
  };
  const nlohmann::json good_header{{"alg", "HS256"}, {"typ", "JWT"}};
  const std::vector<std::pair<std::string, nlohmann::json>> wrong = {
      {"number", 1}, {"null", nullptr}, {"array", nlohmann::json::array({"HS256"})}, {"object", {{"a", 1}}}};
  for (const auto& [kind, value] : wrong) {
    for (const char* member : {"alg", "typ"}) {
      nlohmann::json header = good_header;
      header[member] = value;
      auto v = verify_token(signed_with(header, claims(2000)), secret, 0);
      ASSERT_TRUE(std::holds_alternative<TokenError>(v)) << member << " " << kind;
      EXPECT_EQ(problem_of(v), TokenProblem::malformed) << member << " " << kind;
    }
    for (const char* claim : {"exp", "sub", "role", "session_id", "email"}) {
      nlohmann::json payload = claims(2000);
      // For exp a number would be the right type, so the "number" case substitutes the string
      // "2000" to stay wrong.
      payload[claim] = std::string(claim) == "exp" && kind == "number" ? nlohmann::json("2000") : value;
      auto v = verify_token(signed_with(good_header, payload), secret, 0);
      ASSERT_TRUE(std::holds_alternative<TokenError>(v)) << claim << " " << kind;
      EXPECT_EQ(problem_of(v), TokenProblem::malformed) << claim << " " << kind;
    }
  }
  // Deep nesting in either part is refused before it is parsed.
  const std::string deep(100000, '[');
  // A 100000-deep header is reported malformed even though its signature "AAAA" is bogus.
  EXPECT_EQ(problem_of(verify_token(base64url_encode(deep) + "." + base64url_encode("{}") + ".AAAA", secret, 0)),
            TokenProblem::malformed);
  nlohmann::json deep_claims = claims(2000);
  // Sixty-five nested arrays inside a correctly signed payload are also refused as malformed.
  deep_claims["app_metadata"] = nlohmann::json::parse(std::string(65, '[') + std::string(65, ']'));
  EXPECT_EQ(problem_of(verify_token(signed_with(good_header, deep_claims), secret, 0)), TokenProblem::malformed);
}

TEST(Encoding, Base64UrlRoundTripAndStrictness) {
  // Lengths 0 to 6 cover every remainder modulo 3, and the last input adds a NUL and high bytes.
  for (const std::string& s :
       std::vector<std::string>{"", "f", "fo", "foo", "foob", "fooba", "foobar", std::string("\0\xff\xfe", 3)})
    EXPECT_EQ(base64url_decode(base64url_encode(s)), s);
  // Padding is refused, "Zh" leaves non-zero trailing bits, and a single character cannot encode a
  // whole byte.
  EXPECT_FALSE(base64url_decode("Zg="));
  EXPECT_FALSE(base64url_decode("Zh")); // non-zero trailing bits
  EXPECT_FALSE(base64url_decode("a"));
}

TEST(Randomness, CodesAndIdsHaveTheirShape) {
  for (int i = 0; i < 50; ++i) {
    const auto code = random_digits(6);
    ASSERT_EQ(code.size(), 6u);
    // The code must be exactly six characters, all decimal digits.
    EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos);
    const auto id = random_uuid();
    ASSERT_EQ(id.size(), 36u);
    // Index 14 holds the version digit 4 and index 19 the variant digit 8, 9, a or b, as in the
    // standard version 4 UUID layout.
    EXPECT_EQ(id[14], '4');
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
  }
  // Two independently drawn 32-length tokens are expected to differ.
  EXPECT_NE(random_token(32), random_token(32));
}
