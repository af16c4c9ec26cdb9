#include "core/tunnel/amneziawg_config.h"


#include "core/tunnel/wireguard_config.h"

namespace tarnek {

namespace {

template <class T>
void addLine(QString& text, const char* key, const std::optional<T>& value) {
  // An absent value leaves no line at all, while a present zero is written as "= 0".
  if (value) text += QLatin1String(key) + QStringLiteral(" = ") + QString::number(*value) + u'\n';
}

}  // namespace

bool hasAmneziaWgParams(const TunnelConfig& config) { return config.obfuscation && !config.obfuscation->isEmpty(); }

QString buildAmneziaWgQuickConfig(const TunnelConfig& config) {
  QString obfuscation;
  if (const auto& o = config.obfuscation) {
    addLine(obfuscation, "Jc", o->jc);
    addLine(obfuscation, "Jmin", o->jmin);
    addLine(obfuscation, "Jmax", o->jmax);
    addLine(obfuscation, "S1", o->s1);
    addLine(obfuscation, "S2", o->s2);
    addLine(obfuscation, "H1", o->h1);
    addLine(obfuscation, "H2", o->h2);
    addLine(obfuscation, "H3", o->h3);
    addLine(obfuscation, "H4", o->h4);
  }
  // The wg-quick text with the obfuscation lines closing the [Interface] section.
  QString text = buildWgQuickConfig(config);
  const qsizetype peer = text.indexOf(QStringLiteral("\n\n[Peer]\n"));
  // The match starts at the line feed ending the last [Interface] line, so one further on is the
  // start of the blank line: "DNS = x\n\n[Peer]" becomes "DNS = x\nJc = 4\n\n[Peer]".
  text.insert(peer + 1, obfuscation);
  return text;
}

}  // namespace tarnek
