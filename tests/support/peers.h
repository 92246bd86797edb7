// The outside tools that tests hand TALMOREX's files to (../shared/peers:
// an OMF linker, JWlink, and objconv), built from their sources into the
// build tree once, whatever runs in parallel.
#pragma once

#include <filesystem>
#include <string>

namespace tx::test {

// ../shared beside the checkout, or the corpus's ../..; empty when neither
// holds the peers.
std::filesystem::path shared_dir();
// The tool ("jwlink", "objconv") from the build tree's peers directory,
// built there by its script when missing. Empty, with the reason, when it
// cannot be had.
std::string peer(const std::string& name, std::string& why);

}  // namespace tx::test
