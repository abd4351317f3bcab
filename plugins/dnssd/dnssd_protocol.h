#pragma once
// The messages of the DNS-SD channel, shared by the plug-in and its callers.
//
// Methods on kChannel (arguments and results are QVariantMaps):
//   open        {serviceType}                          -> {id}; error kUnavailable without a daemon
//   startBrowse {id}
//   resolve     {id, name, type, domain, interface, protocol}
//   stopBrowse  {id}                                   ends the browser
// Events on kEventChannel, listened to with {id}:
//   {event: "found", name, type, domain, interface, protocol}
//   {event: "resolved", name, host, address, port, txt: {key: value}}
//   errors carry the failure's text.

namespace oskelu::plugins::dnssd {

inline constexpr char kChannel[] = "oskelu/dnssd";
inline constexpr char kEventChannel[] = "oskelu/dnssd/events";
inline constexpr char kUnavailable[] = "unavailable";
inline constexpr char kUnknownBrowser[] = "unknown-browser";

}  // namespace oskelu::plugins::dnssd
