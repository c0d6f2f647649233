#pragma once
// A folder URL for display: the folder's name and, apart from it, the
// enclosing folder with a leading home folder shortened to "~". As a
// formatter it shows "name — folder".

#include <optional>
#include <string>

#include "Platform/AppKit/Text/NSFormatter.h"
#include "Platform/Foundation/URL.h"

namespace wendaro {

class FilenameFormatter : public appkit::NSFormatter {
  APPKIT_CLASS(FilenameFormatter, appkit::NSFormatter)

  struct NameAndFolder {
    std::string name;
    std::optional<std::string> folder;
    friend bool operator==(const NameAndFolder&, const NameAndFolder&) = default;
  };

  FilenameFormatter() = default;

  // A non-file URL gives its absolute text and no folder; a folder directly
  // under the root has no folder. Only a home folder that the path starts
  // with, up to a component boundary, becomes "~". Name and folder are read
  // as FileManager shows paths: bytes that are no UTF-8 become U+FFFD.
  static NameAndFolder nameAndFolder(const foundation::URL& url);
  // The same with the given home folder in place of the user's.
  static NameAndFolder nameAndFolder(const foundation::URL& url, const std::string& home);

  // Nothing for nothing, a text as it is, a URL (stored as an object) as
  // "name — folder" or its name, anything else its description.
  std::optional<std::string> stringForObjectValue(const foundation::AnyValue& value) const override;
};

}  // namespace wendaro
