#pragma once

// Sample servers and a connected session for the server list and protocol sheet scenes.
namespace gallery {
void installServerScenes();
void showEuropeOnly(bool europe);
}  // namespace gallery
