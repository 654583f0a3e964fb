/* Native libsodium counterpart of the entry cipher, for interoperability tests.
 *   seal KEY_HEX NONCE_HEX   < plaintext bytes  -> prints "<ciphertext b64> <nonce b64>"
 *   open KEY_HEX NONCE_B64 CIPHERTEXT_B64       -> writes the plaintext bytes, or exits 2
 * Base64 is libsodium's standard variant with padding. */
#include <sodium.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Reads the whole stream into one heap buffer, doubling its capacity whenever it fills. Empty
   input gives length 0 with a non-NULL buffer, and NULL means an allocation failed. */
static unsigned char *read_all(FILE *in, size_t *len) {
  size_t cap = 4096, n = 0;
  unsigned char *buf = malloc(cap);
  size_t got;
  while (buf && (got = fread(buf + n, 1, cap - n, in)) > 0) {
    n += got;
    if (n == cap) buf = realloc(buf, cap *= 2);
  }
  *len = n;
  return buf;
}

static int from_hex(const char *hex, unsigned char *out, size_t want) {
  size_t len = 0;
  /* The hex must decode to exactly want bytes, so a 32-byte key needs 64 hex digits. Shorter input
     fails the length check, and longer input makes the decode itself fail. */
  return sodium_hex2bin(out, want, hex, strlen(hex), NULL, &len, NULL) == 0 && len == want ? 0 : -1;
}

static void print_b64(const unsigned char *bin, size_t len) {
  /* The encoded length includes the terminating NUL, so the string can be passed straight to
     fputs. */
  size_t cap = sodium_base64_ENCODED_LEN(len, sodium_base64_VARIANT_ORIGINAL);
  char *out = malloc(cap);
  sodium_bin2base64(out, cap, bin, len, sodium_base64_VARIANT_ORIGINAL);
  fputs(out, stdout);
  free(out);
}

static unsigned char *from_b64(const char *b64, size_t *len) {
  /* Base64 always decodes to fewer bytes than its text length, so this buffer is large enough. */
  unsigned char *out = malloc(strlen(b64) + 1);
  if (sodium_base642bin(out, strlen(b64) + 1, b64, strlen(b64), NULL, len, NULL, sodium_base64_VARIANT_ORIGINAL) != 0) {
    free(out);
    return NULL;
  }
  return out;
}

int main(int argc, char **argv) {
  unsigned char key[crypto_secretbox_KEYBYTES];
  /* Both modes take the hex key as the second argument, so it is parsed before the mode is
     checked. */
  if (sodium_init() < 0 || argc < 4 || from_hex(argv[2], key, sizeof key) != 0) return 1;
  if (strcmp(argv[1], "seal") == 0) {
    unsigned char nonce[crypto_secretbox_NONCEBYTES];
    size_t len;
    unsigned char *msg = read_all(stdin, &len);
    if (!msg || from_hex(argv[3], nonce, sizeof nonce) != 0) return 1;
    /* The ciphertext is the message plus a MACBYTES tag, so a 5-byte message seals to 21 bytes. */
    unsigned char *box = malloc(len + crypto_secretbox_MACBYTES);
    crypto_secretbox_easy(box, msg, len, nonce, key);
    print_b64(box, len + crypto_secretbox_MACBYTES);
    fputc(' ', stdout);
    print_b64(nonce, sizeof nonce);
    free(box);
    free(msg);
    return 0;
  }
  if (strcmp(argv[1], "open") == 0 && argc == 5) {
    size_t nonce_len, box_len;
    unsigned char *nonce = from_b64(argv[3], &nonce_len);
    unsigned char *box = from_b64(argv[4], &box_len);
    /* Requiring at least MACBYTES keeps the plaintext length below from going negative. */
    if (!nonce || !box || nonce_len != crypto_secretbox_NONCEBYTES || box_len < crypto_secretbox_MACBYTES) return 1;
    unsigned char *msg = malloc(box_len);
    /* Exit code 2 marks a failed authentication, while code 1 marks bad arguments or input. */
    if (crypto_secretbox_open_easy(msg, box, box_len, nonce, key) != 0) return 2;
    fwrite(msg, 1, box_len - crypto_secretbox_MACBYTES, stdout);
    free(msg);
    free(box);
    free(nonce);
    return 0;
  }
  return 1;
}
