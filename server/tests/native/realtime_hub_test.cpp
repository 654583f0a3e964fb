// Fan-out of committed changes to the sockets watching the row's owner.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "realtime/change_hub.hpp"

namespace velliq::realtime {
namespace {

// Records the owner of each delivered change in arrival order, so a test can compare who heard
// what, and a repeated delivery would show up as a repeated owner.
struct CollectingListener final : ChangeListener {
  std::vector<std::string> heard; // owners of the changes delivered
  void deliver(std::shared_ptr<const RowChange> change) override { heard.push_back(change->user_id); }
};

// Only user_id decides the recipients in these tests; the type and table are fixed filler.
RowChange change_for(const std::string& owner) {
  RowChange change;
  change.type = "INSERT";
  change.table = "encrypted_entries";
  change.user_id = owner;
  return change;
}

TEST(ChangeHub, DeliversOnlyToListenersWatchingTheOwner) {
  ChangeHub hub;
  auto alice_socket = std::make_shared<CollectingListener>();
  auto second_alice_socket = std::make_shared<CollectingListener>();
  auto bob_socket = std::make_shared<CollectingListener>();
  hub.watch(alice_socket, {"alice"});
  hub.watch(second_alice_socket, {"alice"});
  hub.watch(bob_socket, {"bob"});

  hub.publish(change_for("alice"));
  // Nobody watches carol, so this publish must add nothing to any listener's list.
  hub.publish(change_for("carol"));
  EXPECT_EQ(alice_socket->heard, std::vector<std::string>{"alice"});
  EXPECT_EQ(second_alice_socket->heard, std::vector<std::string>{"alice"});
  EXPECT_TRUE(bob_socket->heard.empty());

  // Re-watching replaces the owners; an empty set forgets the listener.
  hub.watch(alice_socket, {"bob"});
  // An empty owner set drops the listener entirely: three registered minus this one leaves the two
  // counted below.
  hub.watch(second_alice_socket, {});
  hub.publish(change_for("alice"));
  hub.publish(change_for("bob"));
  // alice_socket now watches only bob, so of the two publishes it hears just the bob change,
  // appended after its earlier alice entry.
  EXPECT_EQ(alice_socket->heard, (std::vector<std::string>{"alice", "bob"}));
  EXPECT_EQ(second_alice_socket->heard, std::vector<std::string>{"alice"});
  EXPECT_EQ(bob_socket->heard, std::vector<std::string>{"bob"});
  EXPECT_EQ(hub.listener_count(), 2u);
}

TEST(ChangeHub, AGoneListenerIsSkippedAndForgettingTwiceIsHarmless) {
  ChangeHub hub;
  auto survivor = std::make_shared<CollectingListener>();
  auto gone = std::make_shared<CollectingListener>();
  // The raw pointer is kept as the key for forget, because the shared_ptr itself is reset below.
  const ChangeListener* gone_key = gone.get();
  hub.watch(survivor, {"alice"});
  hub.watch(gone, {"alice"});
  // After this reset the test expects publish to skip the destroyed listener rather than deliver
  // to it.
  gone.reset(); // destroyed without forgetting (its socket died mid-publish)

  hub.publish(change_for("alice"));
  EXPECT_EQ(survivor->heard.size(), 1u);
  // Whether or not publish already dropped the gone entry, two forgets of the same key must leave
  // exactly the survivor counted.
  hub.forget(gone_key);
  hub.forget(gone_key);
  EXPECT_EQ(hub.listener_count(), 1u);
}

} // namespace
} // namespace velliq::realtime
