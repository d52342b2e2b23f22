// Damages that need to know where a family keeps a field: one picture's
// length word, and the recording's length (a header field, or the last
// picture's time from which the reader takes it).
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "Damage.h"
#include "RecordMap.h"

// The length word of the picture record given set to value.
Damage LengthWordDamage(const std::vector<uint8_t>& original, const RecordSpan& picture, int pictureIndex,
                        uint32_t value);

// The recording's length damaged in the ways the family's format allows:
// kind "duration", each named after the field and its new value.
std::vector<Damage> DurationDamages(const std::string& family, const std::vector<uint8_t>& original, int channel,
                                    const std::vector<RecordSpan>& records);
