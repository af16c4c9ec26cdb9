// The Linux network status against the real kernel: a namespace of the test's own, its links
// changed with `ip` while the status follows them over rtnetlink. Nothing is sent anywhere.
#include <fcntl.h>
#include <net/if_arp.h>
#include <sched.h>
#include <unistd.h>

#include <vector>

#include "core/platform/linux/linux_network_status.h"
#include "netns_lab.h"
#include "support/spin_until.h"

using namespace tarnek;
using tarnek::testing::spinUntil;
using namespace tarnek::testing::netns;

namespace {

// The calling thread inside a new namespace for the life of this object; the namespace and all
// its links are removed at the end, the thread back in its own namespace.
class InsideNamespace {
 public:
  InsideNamespace() {
    own_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (run({QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("add"), name}).exitCode != 0) return;
    made_ = true;
    const int target = ::open(QFile::encodeName(QStringLiteral("/run/netns/") + name).constData(), O_RDONLY | O_CLOEXEC);
    entered_ = own_ >= 0 && target >= 0 && ::setns(target, CLONE_NEWNET) == 0;
    if (target >= 0) ::close(target);
  }
  ~InsideNamespace() {
    if (entered_) {
      EXPECT_EQ(::setns(own_, CLONE_NEWNET), 0) << "back in the test's own namespace";
    }
    if (own_ >= 0) ::close(own_);
    if (made_) run({QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("del"), name});
  }
  bool entered() const { return entered_; }
  // `ip` run on this namespace.
  void ip(QStringList args) const { must(QStringList{QStringLiteral("ip"), QStringLiteral("-n"), name} + args); }

  QString name = QStringLiteral("tks") + newLabTag();

 private:
  int own_ = -1;
  bool made_ = false;
  bool entered_ = false;
};

TEST(LinuxNetworkStatusNetns, FollowsLinksAddressesAndCarrierOfItsNamespace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to create network namespaces";
  if (!env(kRole).isEmpty()) GTEST_SKIP() << "parent role only";
  InsideNamespace ns;
  ASSERT_TRUE(ns.entered()) << "could not enter a namespace of the test's own";

  LinuxNetworkStatus status;
  EXPECT_EQ(status.current(), NetworkReading{}) << "a fresh namespace has only its loopback, down";
  std::vector<NetworkReading> seen;
  const Subscription subscription = status.changes().subscribe([&](const NetworkReading& r) { seen.push_back(r); });
  status.watch();

  const QString a = QStringLiteral("tksa") + ns.name.mid(3);
  const QString b = QStringLiteral("tksb") + ns.name.mid(3);
  ns.ip({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")});
  ns.ip({QStringLiteral("link"), QStringLiteral("add"), a, QStringLiteral("type"), QStringLiteral("veth"),
         QStringLiteral("peer"), QStringLiteral("name"), b});
  ns.ip({QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("10.203.0.1/24"), QStringLiteral("dev"), a});
  ns.ip({QStringLiteral("link"), QStringLiteral("set"), a, QStringLiteral("up")});
  // A veth end has its carrier once both ends are up.
  ns.ip({QStringLiteral("link"), QStringLiteral("set"), b, QStringLiteral("up")});
  const NetworkReading up{true, NetworkMedium::ethernet};
  ASSERT_TRUE(spinUntil([&] { return !seen.empty() && seen.back() == up; }, 5000));
  EXPECT_EQ(status.current(), up);
  for (const NetworkReading& r : seen) EXPECT_FALSE(r.connected && r.medium != NetworkMedium::ethernet);

  // A default route through the same link changes nothing that is published.
  const size_t before = seen.size();
  ns.ip({QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("default"), QStringLiteral("via"),
         QStringLiteral("10.203.0.2")});
  spinUntil([] { return false; }, 300);
  EXPECT_EQ(seen.size(), before);
  EXPECT_EQ(status.current(), up);

  ns.ip({QStringLiteral("link"), QStringLiteral("set"), a, QStringLiteral("down")});
  ASSERT_TRUE(spinUntil([&] { return seen.back() == NetworkReading{}; }, 5000));
  EXPECT_EQ(status.current(), NetworkReading{});
}

}  // namespace
