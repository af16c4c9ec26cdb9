#pragma once

// Sample clients for the management scenes; `scene` picks the role and the data shown.
namespace gallery {
void installManagementScenes();
void prepareManagementScene(const char* scene);
}  // namespace gallery
