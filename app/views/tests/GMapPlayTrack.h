// The GPS track that a generated recording must show, from its manifest.
// Apart from the playing test because the generator's vehicle data shares
// a type name with the acceleration view.
#pragma once
#include <string>
#include <utility>
#include <vector>

struct ManifestFile;

// Longitude and latitude texts ("%.07f") of the valid fixes of the side-data
// frames that carry a GPS record, in frame order.
std::vector<std::pair<std::string, std::string>> ExpectedTrack(const ManifestFile& file);
