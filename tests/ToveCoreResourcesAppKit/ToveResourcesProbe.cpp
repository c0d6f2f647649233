// tove-resources-probe: a program linked to the framework the way the
// application is. Prints where the framework and its bundle were found,
// some members and formats, the version symbols and every file mapped into
// the process, one "name=value" line each.

#include <fstream>
#include <iostream>
#include <set>
#include <string>

#include "Platform/Foundation/LoadedLibrary.h"
#include "ToveCoreResourcesAppKit/ToveCoreResourcesAppKit.h"

int main() {
  std::cout << "library="
            << foundation::loadedObjectPath(reinterpret_cast<const void*>(&Localized::Buttons::cancel)).value_or("?")
            << "\n";
  std::cout << "bundle=" << foundation::Bundle::toveCoreResources()->bundlePath() << "\n";
  std::cout << "Buttons.cancel=" << Localized::Buttons::cancel() << "\n";
  std::cout << "Service.online=" << Localized::Service::online() << "\n";
  std::cout << "RemoveAlert.title=" << Localized::AccountManager::RemoveAlert::title("GitHub", "work") << "\n";
  std::cout << "RunStatus.multipleRunning=" << Localized::HomeMatic::RunStatus::multipleRunning(3) << "\n";
  std::cout << "version=" << ToveCoreResourcesAppKitVersionNumber << " "
            << reinterpret_cast<const char*>(ToveCoreResourcesAppKitVersionString);
  std::ifstream maps("/proc/self/maps");
  std::set<std::string> files;
  for (std::string line; std::getline(maps, line);) {
    auto slash = line.find('/');
    if (slash != std::string::npos) files.insert(line.substr(slash));
  }
  for (const auto& file : files) std::cout << "mapped=" << file << "\n";
}
