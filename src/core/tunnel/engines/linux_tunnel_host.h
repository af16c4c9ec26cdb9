#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace tarnek {

// Host pieces the Linux tunnel back-ends share: the namespace guard, owner-only folders and
// files, the wg-quick text without DNS lines and the interface counters under /sys/class/net.

// True when this process shares the initial (host) network namespace, or when that cannot be
// told: a tunnel must never take over the host's own routes. When process 1's namespace cannot
// be read, only a match with one of the named namespaces (`ip netns add`) proves otherwise.
bool inInitialNetworkNamespace(const QString& selfNs = QStringLiteral("/proc/self/ns/net"),
                               const QString& initNs = QStringLiteral("/proc/1/ns/net"),
                               const QString& namedNamespaces = QStringLiteral("/run/netns"));

// The number in the namespace link ("net:[4026532001]" gives "4026532001"); empty when unreadable.
QString networkNamespaceId(const QString& selfNs = QStringLiteral("/proc/self/ns/net"));

// A folder of ours: created 0700 (its parent must exist), a real directory (not a symlink),
// owned by the effective user. False, with the reason, when that cannot be had.
bool ensurePrivateFolder(const QString& path, QString* whyNot);

// `configRoot`/ns<namespace id>, both made private folders: one folder per network namespace,
// so tunnels of different namespaces never share a file. Empty, with the reason, on failure.
QString namespaceTunnelFolder(const QString& configRoot, const QString& selfNs, QString* whyNot);

// Creates `path` new and empty, 0600, never through a symlink: the open descriptor, or -1.
int createOwnerOnlyFile(const QString& path);
// Writes all of `bytes` to `fd` and syncs it; false on any short or failed write.
bool writeAllAndSync(int fd, const QByteArray& bytes);
// Writes `bytes` as the whole content of `path`: a new 0600 file beside it, then renamed over it.
bool writeOwnerOnlyFile(const QString& path, const QByteArray& bytes);

// The text handed to wg-quick: the configuration without DNS lines (resolver settings are not
// scoped to a network namespace).
QString withoutDnsLines(const QString& wgQuickConfig);

// A name wg-quick and the kernel take for an interface (and its configuration file's base name):
// 1 to 15 letters, digits or "_=+.-", neither "." nor "..".
bool validInterfaceName(const QString& name);

// The received and sent byte counters of `interface` as two raw texts, or nothing.
std::optional<QStringList> readInterfaceCounters(const QString& sysClassNet, const QString& interface);

}  // namespace tarnek
