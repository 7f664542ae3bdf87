// The comparison of a cartridge read back with the image written into it.
#pragma once

#include <string>

// Compares `copy` with `image` over the image's length (a copy that ends early
// differs where it ends). Sets `same` and returns the line that tells the
// outcome: "verify: ok (N bytes)" or "verify: first difference at offset ...".
std::string CompareWithImage(const std::string& image, const std::string& copy, bool& same);

// A name for a temporary file that does not exist yet.
std::string TemporaryPath(const std::string& stem);
