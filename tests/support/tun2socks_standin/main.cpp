// Test-only stand-in for the tun2socks program, built with the tests and never shipped.
//
//   tun2socks --device tun://<name> --proxy socks5://<host>:<port> [--loglevel <level>]
//
// Makes the TUN adapter <name> (IFF_TUN | IFF_NO_PI) and holds it while it runs; the adapter
// goes when the program ends. IPv4 TCP is carried by address rewriting: a new flow's packets
// are written back into the adapter addressed to a local listener, from a fake source in the
// adapter's /24; the listener's replies are mapped back to the original destination. Each
// accepted connection opens a SOCKS5 CONNECT to that destination through the proxy and relays
// both ways. Everything else entering the adapter is dropped. SIGTERM ends it.
//
// TARNEK_TUN2SOCKS_MODE: "exit" ends at once with code 1; "ignore-term" ignores SIGTERM.

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void onTerm(int) { stopRequested = 1; }

struct Flow {
  std::uint32_t appIp = 0;  // network order, as in the packets
  std::uint16_t appPort = 0;
  std::uint32_t dstIp = 0;
  std::uint16_t dstPort = 0;
};

using FlowKey = std::tuple<std::uint32_t, std::uint16_t, std::uint32_t, std::uint16_t>;

std::mutex flowsMutex;
std::map<FlowKey, std::uint16_t> fakePortOf;  // app side -> fake source port
std::map<std::uint16_t, Flow> flowOf;         // fake source port -> flow
std::uint16_t nextFakePort = 20000;
std::uint16_t listenPort = 0;  // host order
sockaddr_in proxyAddress{};

// The fake source: another address of the adapter's /24 than the adapter's own.
std::uint32_t fakeSourceFor(std::uint32_t appIp) {
  const std::uint32_t host = ntohl(appIp);
  const std::uint32_t fake = (host & 0xffffff00u) | ((host & 0xffu) == 2 ? 3u : 2u);
  return htonl(fake);
}

std::uint16_t read16(const unsigned char* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
void write16(unsigned char* p, std::uint16_t v) {
  p[0] = static_cast<unsigned char>(v >> 8);
  p[1] = static_cast<unsigned char>(v & 0xff);
}

std::uint32_t sumWords(const unsigned char* p, std::size_t n, std::uint32_t sum = 0) {
  for (std::size_t i = 0; i + 1 < n; i += 2) sum += read16(p + i);
  if (n & 1) sum += static_cast<std::uint32_t>(p[n - 1]) << 8;
  return sum;
}

std::uint16_t fold(std::uint32_t sum) {
  while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum & 0xffff);
}

void fixChecksums(unsigned char* ip, std::size_t headerLength, std::size_t totalLength) {
  write16(ip + 10, 0);
  write16(ip + 10, fold(sumWords(ip, headerLength)));
  unsigned char* tcp = ip + headerLength;
  const std::size_t tcpLength = totalLength - headerLength;
  write16(tcp + 16, 0);
  std::uint32_t sum = sumWords(ip + 12, 8);  // source and destination
  sum += 6;
  sum += static_cast<std::uint32_t>(tcpLength);
  write16(tcp + 16, fold(sumWords(tcp, tcpLength, sum)));
}

// Rewrites one packet from the adapter in place; false when it is to be dropped.
bool rewrite(unsigned char* p, std::size_t n) {
  if (n < 20 || (p[0] >> 4) != 4) return false;
  const std::size_t ihl = static_cast<std::size_t>(p[0] & 0x0f) * 4;
  const std::size_t total = read16(p + 2);
  if (ihl < 20 || total > n || total < ihl + 20 || p[9] != 6) return false;
  if ((read16(p + 6) & 0x3fff) != 0) return false;  // fragments
  unsigned char* tcp = p + ihl;
  std::uint32_t src;
  std::uint32_t dst;
  std::memcpy(&src, p + 12, 4);
  std::memcpy(&dst, p + 16, 4);
  const std::uint16_t sport = read16(tcp);
  const std::uint16_t dport = read16(tcp + 2);
  const unsigned char flags = tcp[13];

  std::lock_guard<std::mutex> lock(flowsMutex);
  if (sport == listenPort) {
    // The listener's reply to a fake source: back to the application, from the destination.
    const auto it = flowOf.find(dport);
    if (it == flowOf.end() || dst != fakeSourceFor(it->second.appIp)) return false;
    const Flow& f = it->second;
    std::memcpy(p + 12, &f.dstIp, 4);
    std::memcpy(p + 16, &f.appIp, 4);
    write16(tcp, f.dstPort);
    write16(tcp + 2, f.appPort);
  } else {
    const FlowKey key{src, sport, dst, dport};
    auto it = fakePortOf.find(key);
    if (it == fakePortOf.end()) {
      const bool syn = (flags & 0x02) && !(flags & 0x10);
      if (!syn) return false;
      const std::uint16_t fake = nextFakePort;
      nextFakePort = nextFakePort >= 60000 ? 20000 : static_cast<std::uint16_t>(nextFakePort + 1);
      if (const auto old = flowOf.find(fake); old != flowOf.end()) {
        const Flow& o = old->second;
        fakePortOf.erase(FlowKey{o.appIp, o.appPort, o.dstIp, o.dstPort});
      }
      flowOf[fake] = Flow{src, sport, dst, dport};
      it = fakePortOf.emplace(key, fake).first;
    }
    const std::uint32_t fakeIp = fakeSourceFor(src);
    std::memcpy(p + 12, &fakeIp, 4);
    std::memcpy(p + 16, &src, 4);
    write16(tcp, it->second);
    write16(tcp + 2, listenPort);
  }
  fixChecksums(p, ihl, total);
  return true;
}

bool sendAll(int fd, const unsigned char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

bool recvAll(int fd, unsigned char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t r = ::recv(fd, p, n, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

// SOCKS5 without authentication, CONNECT to an IPv4 address; true once the proxy agreed.
bool socksConnect(int proxy, std::uint32_t ip, std::uint16_t port) {
  const unsigned char hello[] = {5, 1, 0};
  unsigned char reply[4];
  if (!sendAll(proxy, hello, sizeof hello) || !recvAll(proxy, reply, 2) || reply[0] != 5 || reply[1] != 0) return false;
  unsigned char request[10] = {5, 1, 0, 1};
  std::memcpy(request + 4, &ip, 4);
  write16(request + 8, port);
  if (!sendAll(proxy, request, sizeof request) || !recvAll(proxy, reply, 4) || reply[1] != 0) return false;
  unsigned char rest[262];
  std::size_t restLength = 0;
  if (reply[3] == 1) {
    restLength = 6;
  } else if (reply[3] == 4) {
    restLength = 18;
  } else if (reply[3] == 3) {
    unsigned char length = 0;
    if (!recvAll(proxy, &length, 1)) return false;
    restLength = static_cast<std::size_t>(length) + 2;
  } else {
    return false;
  }
  return recvAll(proxy, rest, restLength);
}

void relay(int client) {
  sockaddr_in peer{};
  socklen_t peerLength = sizeof peer;
  Flow flow;
  bool known = false;
  if (::getpeername(client, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0) {
    std::lock_guard<std::mutex> lock(flowsMutex);
    const auto it = flowOf.find(ntohs(peer.sin_port));
    if (it != flowOf.end()) {
      flow = it->second;
      known = true;
    }
  }
  const int proxy = known ? ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
  if (proxy < 0 || ::connect(proxy, reinterpret_cast<const sockaddr*>(&proxyAddress), sizeof proxyAddress) != 0 ||
      !socksConnect(proxy, flow.dstIp, flow.dstPort)) {
    if (proxy >= 0) ::close(proxy);
    ::close(client);
    return;
  }
  pollfd fds[2] = {{client, POLLIN, 0}, {proxy, POLLIN, 0}};
  bool open[2] = {true, true};
  unsigned char buffer[16384];
  while (open[0] || open[1]) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    bool failed = false;
    for (int i = 0; i < 2; ++i) {
      if (!open[i] || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t r = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
      if (r > 0) {
        if (!sendAll(fds[1 - i].fd, buffer, static_cast<std::size_t>(r))) failed = true;
        continue;
      }
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) failed = true;
      // End of one direction: pass it on and stop reading that side.
      open[i] = false;
      fds[i].fd = -fds[i].fd - 1;
      ::shutdown(fds[1 - i].fd < 0 ? -fds[1 - i].fd - 1 : fds[1 - i].fd, SHUT_WR);
    }
    if (failed) break;
  }
  ::close(client);
  ::close(proxy);
}

void acceptLoop(int listener) {
  for (;;) {
    const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    std::thread(relay, client).detach();
  }
}

bool parseProxy(const std::string& url) {
  const std::string scheme = "socks5://";
  if (url.rfind(scheme, 0) != 0) return false;
  const std::string rest = url.substr(scheme.size());
  const auto colon = rest.rfind(':');
  if (colon == std::string::npos) return false;
  const int port = std::atoi(rest.substr(colon + 1).c_str());
  if (port < 1 || port > 65535) return false;
  proxyAddress.sin_family = AF_INET;
  proxyAddress.sin_port = htons(static_cast<std::uint16_t>(port));
  return ::inet_pton(AF_INET, rest.substr(0, colon).c_str(), &proxyAddress.sin_addr) == 1;
}

}  // namespace

int main(int argc, char** argv) {
  const char* mode = std::getenv("TARNEK_TUN2SOCKS_MODE");
  if (mode && std::strcmp(mode, "exit") == 0) return 1;
  std::signal(SIGTERM, mode && std::strcmp(mode, "ignore-term") == 0 ? SIG_IGN : onTerm);
  std::signal(SIGINT, onTerm);

  std::string device;
  std::string proxy;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--device") device = argv[i + 1];
    if (flag == "--proxy") proxy = argv[i + 1];
  }
  const std::string tunScheme = "tun://";
  if (device.rfind(tunScheme, 0) != 0 || device.size() == tunScheme.size() ||
      device.size() - tunScheme.size() >= IFNAMSIZ || !parseProxy(proxy)) {
    std::fprintf(stderr, "usage: tun2socks --device tun://<name> --proxy socks5://<ipv4>:<port>\n");
    return 2;
  }

  const int tun = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
  if (tun < 0) {
    std::perror("/dev/net/tun");
    return 1;
  }
  ifreq request{};
  request.ifr_flags = IFF_TUN | IFF_NO_PI;
  std::strncpy(request.ifr_name, device.c_str() + tunScheme.size(), IFNAMSIZ - 1);
  if (::ioctl(tun, TUNSETIFF, &request) != 0) {
    std::perror("TUNSETIFF");
    return 1;
  }

  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  socklen_t anyLength = sizeof any;
  if (listener < 0 || ::bind(listener, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0 ||
      ::listen(listener, 64) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&any), &anyLength) != 0) {
    std::perror("listener");
    return 1;
  }
  listenPort = ntohs(any.sin_port);
  std::thread(acceptLoop, listener).detach();

  unsigned char packet[65536];
  pollfd fd{tun, POLLIN, 0};
  while (!stopRequested) {
    const int ready = ::poll(&fd, 1, 200);
    if (ready <= 0) continue;
    const ssize_t n = ::read(tun, packet, sizeof packet);
    if (n <= 0) continue;
    if (!rewrite(packet, static_cast<std::size_t>(n))) continue;
    (void)!::write(tun, packet, static_cast<std::size_t>(read16(packet + 2)));
  }
  // Closing the descriptor removes the adapter with its addresses and routes.
  ::close(tun);
  std::_Exit(0);
}
