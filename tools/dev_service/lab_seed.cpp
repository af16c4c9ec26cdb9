/*
 * Swaps the server list of the given seed for the lab's single server and leaves the other members
 * as they came.
 */
#include "dev_service/lab_seed.h"

namespace tarnek::dev {

json::Json xrayLabSeed(json::Json base) {
  // Null or any other non-object gives a seed holding servers alone.
  if (!base.is_object()) base = json::Json::object();
  json::Json server = {{"id", "lab-xray"},      {"name", "Lab Xray"},  {"country_code", "US"},
                       {"country_name", "Lab"}, {"city", "Lab"},       {"load_percent", 1},
                       {"status", "online"},    {"ip", "10.202.0.2"},  {"public_key", ""},
                       {"dns", "10.8.0.1"},     {"sni", "vpn.test"},   {"vless_id", kXrayLabVlessId.toStdString()},
                       {"ports", {{"websocket", 443}}}};
  base["servers"] = json::Json::array({server});
  return base;
}

}  // namespace tarnek::dev
