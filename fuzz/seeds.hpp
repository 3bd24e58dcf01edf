// The seed corpus of the fuzz targets, shared by the corpus writer and the replay test.
#pragma once

#include <functional>
#include <string>

#include "core/bytes.hpp"

namespace tolvane::fuzz {

/// Receives one seed: the target it is for, a file name and the input.
using SeedSink = std::function<void(const std::string& target, const std::string& name, const Bytes& data)>;

/// Hands every seed of every target to `sink`.
void ForEachSeed(const SeedSink& sink);

}  // namespace tolvane::fuzz
