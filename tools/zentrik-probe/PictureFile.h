// Writes a presented window picture (BGRA rows) as a 24-bit BMP file.
#pragma once
#include <string>
#include "MemoryWindow.h"

bool WritePictureBmp(const std::string& path, const PresentedPicture& picture);
