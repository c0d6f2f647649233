#pragma once
// The fake `swift` (FakeSwift.cpp) first on PATH, package folders that carry
// its behaviour, and the checks the update tests share.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Foundation/Process.h"
#include "Platform/Foundation/URL.h"
#include "tests/support/HomeRemoval.h"
#include "tests/support/TestSupport.h"

namespace wendaro::testing {

using nlohmann::json;

inline std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A Package.resolved of format version 1 with one pin per (name, revision).
inline json resolvedV1(const std::vector<std::pair<std::string, std::string>>& pins) {
  json list = json::array();
  for (const auto& [name, revision] : pins) {
    list.push_back({{"package", name},
                    {"repositoryURL", "https://github.com/o/" + name + ".git"},
                    {"state", {{"branch", nullptr}, {"revision", revision}, {"version", "1.0.0"}}}});
  }
  return {{"object", {{"pins", list}}}, {"version", 1}};
}

// Polls until the condition holds or the time-out (scaled by waitScale())
// has passed; a guard against hangs, not a timing check.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  auto deadline = std::chrono::steady_clock::now() + scaledTimeout(timeout);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Gone, or a zombie nobody has reaped yet.
inline bool processGone(long long pid) { return processEnded(pid); }

// Every entry below the folder: type, permission bits, and content or link
// target. Equal snapshots mean an unchanged tree.
inline std::map<std::string, std::string> treeSnapshot(const std::filesystem::path& root) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    struct stat info;
    ::lstat(entry.path().c_str(), &info);
    std::string description = std::to_string(info.st_mode) + ":";
    if (entry.is_symlink()) {
      description += "link " + std::filesystem::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      description += fileText(entry.path());
    }
    entries[std::filesystem::relative(entry.path(), root).string()] = description;
  }
  return entries;
}

// Each test gets its own folder for the fake, its log and its packages, so
// tests also run one after the other in one process.
class FakeSwiftTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int next = 0;
    root_ = testHome() / ("fake-swift-" + std::to_string(next++));
    bin_ = root_ / "bin";
    std::filesystem::create_directories(bin_);
    std::filesystem::create_symlink(FAKE_SWIFT, bin_ / "swift");
    const char* path = std::getenv("PATH");
    path_ = path ? path : "/usr/bin:/bin";
    setenv("PATH", (bin_.string() + ":" + path_).c_str(), 1);
    foundation::Process::setKillGrace(std::chrono::milliseconds(300));
    logFile_ = root_ / "fake-swift.log";
  }
  void TearDown() override {
    setenv("PATH", path_.c_str(), 1);
    foundation::Process::setKillGrace(std::chrono::milliseconds(2000));
  }

  // A package folder of this test with the fake's behaviour (the log added)
  // and, unless null, a Package.resolved.
  std::filesystem::path makePackage(const std::string& name, json behaviour, const json& resolved = nullptr) {
    return makePackageAt(root_ / "packages" / name, std::move(behaviour), resolved);
  }
  std::filesystem::path makePackageAt(const std::filesystem::path& folder, json behaviour, const json& resolved = nullptr) {
    std::filesystem::create_directories(folder);
    behaviour["log"] = logFile_.string();
    writeText(folder / "fake-swift.json", behaviour.dump());
    writeText(folder / "Package.swift", "// swift-tools-version:5.9\n");
    if (!resolved.is_null()) writeText(folder / "Package.resolved", resolved.is_string() ? resolved.get<std::string>() : resolved.dump(2));
    return folder;
  }

  static foundation::URL folderURL(const std::filesystem::path& folder) {
    return foundation::URL::fileURLWithPath(folder.string(), true);
  }

  // The search path with a bwrap first that refuses to make namespaces, as
  // some systems do: a process started with it runs its tools without a
  // PID namespace of their own.
  std::string pathWithoutPidNamespaces() {
    const auto folder = root_ / "refusing-bwrap";
    std::filesystem::create_directories(folder);
    writeText(folder / "bwrap", "#!/bin/sh\necho 'bwrap: No permissions to create new namespace' >&2\nexit 1\n");
    std::filesystem::permissions(folder / "bwrap", std::filesystem::perms(0755));
    return folder.string() + ":" + std::getenv("PATH");
  }

  // The fake's log lines so far.
  std::vector<json> runs() const {
    std::vector<json> lines;
    std::ifstream in(logFile_);
    for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
    return lines;
  }

  std::filesystem::path root_;
  std::filesystem::path bin_;
  std::filesystem::path logFile_;
  std::string path_;
};

}  // namespace wendaro::testing
