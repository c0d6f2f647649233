#include "app/Data/CatalogService.h"

#include <algorithm>

#include "Basalt/Foundation/Md5.h"
#include "Basalt/Foundation/OvHTTPFetchOperation.h"
#include "Basalt/console/HeldLog.h"
#include "Basalt/console/Logger.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/JSONSerialization.h"
#include "Platform/Foundation/PropertyListSerialization.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/URLRequest.h"
#include "Platform/Foundation/URLResponse.h"
#include "Platform/Foundation/URLSession.h"
#include "app/Data/Defaults.h"
#include "app/Data/Utilities/FileHelpers.h"

namespace wendaro {

using foundation::AnyArray;
using foundation::AnyDictionary;
using foundation::AnyValue;
using foundation::Data;
using foundation::FileManager;
using foundation::URL;
using foundation::URLRequest;

namespace {

constexpr double requestTimeout = 60;

// The sections of a catalog document of an accepted form, else none.
const AnyArray* sidebarOf(const AnyValue& document) {
  if (const AnyArray* list = catalog::listOfObjects(document)) return list;
  if (const AnyDictionary* object = document.asDictionary()) {
    auto it = object->find("sidebar");
    if (it != object->end()) return catalog::listOfObjects(it->second);
  }
  return nullptr;
}

// Where the sections are: the list at the top level, or the "sidebar" of the
// object there.
constexpr auto isSidebar = [](int level, const std::string* key) {
  return level == 1 || (level == 2 && key && *key == "sidebar");
};

void createCachesFolder(const URL& cacheFile) {
  try {
    FileManager::default_().createDirectoryAtPath(cacheFile.deletingLastPathComponent().path(), true);
  } catch (const foundation::FileManagerError&) {
    // The write that follows reports the failure.
  }
}

}  // namespace

CatalogService::Configuration CatalogService::Configuration::fromSettings() {
  return Configuration{
      .forceTemplateCopy = Defaults::forceTemplateCopy(),
      .catalogInfoURL = Defaults::catalogInfoURL(),
      .imageFallbackURL = Defaults::imageFallbackURL(),
      .repoInfoURL = Defaults::repoInfoURL(),
      .cacheFileURL = FileManager::default_().cachesFolderURL().appendingPathComponent("Sections.json"),
      .templateURL = foundation::Bundle::main()->urlForResource("Sections", "json"),
  };
}

const std::shared_ptr<CatalogService>& CatalogService::shared() {
  // Never destroyed: blocks on other threads may still use it while the process exits.
  static const auto& instance = *new std::shared_ptr<CatalogService>(make(Configuration::fromSettings()));
  return instance;
}

std::shared_ptr<CatalogService> CatalogService::make(Configuration configuration) {
  return std::shared_ptr<CatalogService>(new CatalogService(std::move(configuration)));
}

// MARK: - Start

void CatalogService::start() {
  showCachedCatalog();
  fetchFallbackImages();
  fetchCatalogInfo();
}

void CatalogService::showCachedCatalog() {
  const URL& cacheFile = configuration_.cacheFileURL;
  // Whether the shipped catalog is the one to show, and what became of
  // putting it into the cache file.
  bool shipped = false;
  Copy copy = Copy::notTried;
  if (configuration_.forceTemplateCopy) {
    basalt::console::warn("Force pushing template to cache");
    shipped = true;
    copy = copyTemplateToCache();
  } else if (!FileManager::default_().fileExistsAtPath(cacheFile.path())) {
    basalt::console::log("bootstrapping sections from template:", cacheFile.path());
    shipped = true;
    copy = copyTemplateToCache();
  } else if (!configuration_.catalogInfoURL) {
    shipped = true;
    if (cacheDiffersFromTemplate()) {
      basalt::console::log("replacing cached sections with the shipped ones:", cacheFile.path());
      copy = copyTemplateToCache();
    } else {
      copy = Copy::copied;
    }
  }

  // The copy shipped with the application is always there to fall back on
  // when the cached one cannot be written or read.
  const std::optional<URL>& shippedFile = configuration_.templateURL;
  origin_ = Origin::placeholder;
  if (shipped && copy == Copy::notWritten) {
    basalt::console::warn("showing the shipped catalog, the cached copy could not be written:", cacheFile.path());
    if (showCatalogFile(*shippedFile)) origin_ = Origin::shipped;
  } else {
    // What went wrong with the cached copy is told in one line when the
    // shipped one stands in for it.
    basalt::HeldLog cacheLog;
    std::optional<ReadCatalog> cached = readCatalogFile(cacheFile, cacheLog);
    if (cached || copy == Copy::copied || !shippedFile) cacheLog.replay(*basalt::globalLogger());
    if (cached) {
      showCatalogDocument(*cached);
      origin_ = copy == Copy::copied ? Origin::shipped : Origin::cached;
    } else if (copy != Copy::copied && shippedFile) {
      basalt::console::warn("showing the shipped catalog, the cached copy could not be used:", cacheFile.path(),
                            cacheLog.summary());
      if (showCatalogFile(*shippedFile)) origin_ = Origin::shipped;
    }
  }

  if (sections_.empty()) {
    basalt::console::warn("no catalog content detect, add fallback ...");
    addFallbackSection();
    origin_ = Origin::placeholder;
  }
}

std::optional<CatalogService::ReadCatalog> CatalogService::readCatalogFile(const URL& file, basalt::Logger& log) {
  // The sections are made one at a time as the file is read, each from a
  // tree of its own that is gone before the next is read: the tree of a
  // catalog of thousands of sections is several times the file's size, and
  // freed after its sections were made it would leave them scattered over
  // pages that stay resident. A list block's repositories past those it
  // reads are not even made, nor those of a section's list blocks past the
  // section's bound. What making them logs waits until the file proved to
  // be a catalog whose sections these are. The file is read a piece at a
  // time; only when that fails is it read whole, and that read tells why.
  CatalogSections sections;
  std::shared_ptr<basalt::HeldLog> sectionLines;
  catalog::ReaderSectionBounds bounds;
  const auto readWith = [&](auto load) {
    sections.clear();
    sectionLines = std::make_shared<basalt::HeldLog>();
    bounds = {};
    basalt::ThreadLoggerScope held(sectionLines);
    return load(
        file, isSidebar, [&](const std::string* key) { return bounds.bound(key); },
        [&](const std::string* key, std::size_t count) { bounds.kept(key, count); },
        [&](AnyValue element, const foundation::JSONSerialization::ListCuts& cuts) {
          catalog::ReaderListCuts cut(cuts);
          if (auto section = CatalogSection::withDocument(*element.asDictionary())) sections.push_back(std::move(section));
        });
  };
  std::optional<DocumentTakingList> document =
      readWith([](const auto&... arguments) { return loadJSONTakingListInPieces(arguments...); });
  if (!document) document = readWith([&](const auto&... arguments) { return loadJSONOrPropertyList(arguments..., log); });
  if (!document) return std::nullopt;
  // A document of another form changes nothing.
  if (!isCatalogDocument(document->value)) {
    log.error("could not process catalog info:", document->value);
    return std::nullopt;
  }
  ReadCatalog read{std::move(document->value), std::nullopt, nullptr};
  if (document->taken) {
    read.sections = std::move(sections);
    read.sectionLines = std::move(sectionLines);
  }
  return read;
}

bool CatalogService::showCatalogFile(const URL& file) {
  auto log = basalt::globalLogger();
  std::optional<ReadCatalog> document = readCatalogFile(file, *log);
  if (document) showCatalogDocument(*document);
  return document.has_value();
}

void CatalogService::showCatalogDocument(ReadCatalog& document) {
  if (!document.sections) {
    processCatalogInfo(document.value);
    return;
  }
  processCatalogInfo(document.value, [&](const AnyArray&) {
    document.sectionLines->replay(*basalt::globalLogger());
    return std::move(*document.sections);
  });
}

CatalogService::Copy CatalogService::copyTemplateToCache() {
  const URL& cacheFile = configuration_.cacheFileURL;
  createCachesFolder(cacheFile);
  if (!configuration_.templateURL) return Copy::noTemplate;
  Data contents;
  try {
    // Read first: a template that cannot be read leaves the cache alone.
    contents = readFileContents(configuration_.templateURL->path());
  } catch (const FileError& error) {
    basalt::console::error("failed to copy template:", error);
    return Copy::noTemplate;
  }
  try {
    FileManager::default_().removeItemAtPath(cacheFile.path());
  } catch (const foundation::FileManagerError&) {
    // Nothing there, or the write below says why it cannot replace it.
  }
  try {
    // The shipped catalog is there to copy again should the copy be lost:
    // start-up does not wait for the disk.
    writeCopyAtomically(cacheFile.path(), contents);
    return Copy::copied;
  } catch (const FileError& error) {
    basalt::console::error("failed to copy template:", error);
    return Copy::notWritten;
  }
}

bool CatalogService::cacheDiffersFromTemplate() const {
  if (!configuration_.templateURL) return false;
  try {
    return readFileContents(configuration_.cacheFileURL.path()) != readFileContents(configuration_.templateURL->path());
  } catch (const FileError&) {
    // An unreadable cache is replaced; an unreadable template fails the
    // copy, which says so.
    return true;
  }
}

void CatalogService::addFallbackSection() {
  CatalogSections sections = sections_;
  sections.push_back(
      std::make_shared<const CatalogSection>(CatalogSection::SectionType::content, "Discover", "ImDiscover",
                                             std::vector<CatalogContent>{}, CatalogSections{}));
  setSections(std::move(sections));
}

void CatalogService::setSections(CatalogSections sections) {
  bool changed = !sectionsEqual(sections_, sections);
  sections_ = std::move(sections);
  if (changed) emitSignal();
}

// MARK: - Catalog document

bool CatalogService::isCatalogDocument(const AnyValue& document) { return sidebarOf(document) != nullptr; }

void CatalogService::processCatalogInfo(const AnyValue& document) {
  processCatalogInfo(document, [](const AnyArray& sidebar) { return CatalogSection::sectionsWithDocuments(sidebar); });
}

void CatalogService::processCatalogInfo(const AnyValue& document,
                                        foundation::FunctionRef<CatalogSections(const AnyArray& sidebar)> makeSections) {
  const AnyArray* sidebar = sidebarOf(document);
  if (!sidebar) {
    basalt::console::error("could not process catalog info:", document);
    return;
  }
  // A table of another kind leaves the one shown as it is; only the object
  // form has tables at all.
  if (const AnyDictionary* table = catalog::objectOfTexts(document["snapshot-images"])) {
    snapshotImages_ = makeURLMap(*table);
  }
  if (const AnyDictionary* table = catalog::objectOfTexts(document["icons"])) icons_ = makeURLMap(*table);
  setSections(makeSections(*sidebar));
}

CatalogService::URLMap CatalogService::makeURLMap(const AnyDictionary& table) {
  URLMap map;
  for (const auto& [key, value] : table) {
    const std::string& valueText = *value.asString();
    auto valueURL = URL::withString(valueText);
    if (!valueURL) {
      basalt::console::log("could not parse value URL for key:", key, valueText);
      continue;
    }
    auto keyURL = URL::withString(key);
    if (!keyURL) {
      basalt::console::log("could not parse key URL for key:", key, valueText);
      continue;
    }
    map.insert_or_assign(keyURL->repositoryKey(), std::move(*valueURL));
  }
  return map;
}

std::optional<AnyValue> CatalogService::parseCatalogData(const Data& body) {
  try {
    return foundation::JSONSerialization::jsonObject(body);
  } catch (const foundation::JSONSerializationError&) {
  }
  try {
    return foundation::PropertyListSerialization::propertyList(body);
  } catch (const foundation::PropertyListSerializationError&) {
  }
  return std::nullopt;
}

void CatalogService::fetchCatalogInfo() {
  if (!configuration_.catalogInfoURL) {
    switch (origin_) {
      case Origin::shipped:
        basalt::console::info("no catalog URL set (CatalogInfoURL), showing the shipped catalog");
        break;
      case Origin::cached:
        basalt::console::info("no catalog URL set (CatalogInfoURL), showing the cached catalog");
        break;
      case Origin::placeholder:
        basalt::console::info("no catalog URL set (CatalogInfoURL), and no catalog to show");
        break;
    }
    return;
  }
  const URL url = *configuration_.catalogInfoURL;
  auto self = shared_from_this();
  auto task = foundation::URLSession::shared()->dataTask(
      URLRequest::withURL(url), [self, url](std::optional<Data> body, std::shared_ptr<foundation::URLResponse> response,
                                            std::optional<foundation::Error> error) {
        // A failed transfer keeps no part of its body: a reply cut off
        // mid-way must not replace a good catalog.
        if (error || !body) {
          basalt::console::error("failed to fetch catalog info:", error);
          return;
        }
        // An error page is no catalog, whatever it parses to.
        if (auto http = std::dynamic_pointer_cast<foundation::HTTPURLResponse>(response); http && !http->isSuccess()) {
          basalt::console::error("failed to fetch catalog info:",
                                 basalt::OvHTTPFetchOperation::HTTPStatusError(http->statusCode()));
          return;
        }
        std::optional<AnyValue> document = parseCatalogData(*body);
        if (!document) {
          basalt::console::error("invalid catalog info:", url.absoluteString());
          return;
        }
        // Only a document of the catalog's form is kept for the next launch;
        // the write and the apply run independently.
        if (isCatalogDocument(*document)) {
          dispatch::DispatchQueue::global()->async([self, body = std::move(*body)] { self->writeCatalogCache(body); });
        }
        foundation::RunLoop::main().perform([self, document = std::move(*document)] {
          basalt::console::log("loaded catalog from:", self->configuration_.catalogInfoURL->absoluteString());
          self->processCatalogInfo(document);
        });
      });
  task->resume();
}

void CatalogService::writeCatalogCache(const Data& body) const {
  const URL& cacheFile = configuration_.cacheFileURL;
  createCachesFolder(cacheFile);
  try {
    writeFileAtomically(cacheFile.path(), body);
  } catch (const FileError& error) {
    basalt::console::error("failed to cache catalog info:", error, cacheFile.path());
  }
}

// MARK: - Fallback icons

void CatalogService::fetchFallbackImages() {
  if (!configuration_.imageFallbackURL) {
    basalt::console::info("no fallback images URL set (ImageFallbackURL), using the catalog's icons only");
    return;
  }
  auto self = shared_from_this();
  auto request = URLRequest::withURL(*configuration_.imageFallbackURL, URLRequest::CachePolicy::useProtocolCachePolicy,
                                     requestTimeout);
  auto task = foundation::URLSession::shared()->jsonDataTask(
      request, nullptr, [self](std::optional<foundation::Error> error, AnyValue value) {
        if (error || value.isNil()) {
          basalt::console::error("failed to fetch fallback images:", error);
          return;
        }
        auto icons = fallbackIconsFromDocument(value);
        if (!icons || icons->empty()) return;
        foundation::RunLoop::main().perform([self, icons = std::move(*icons)] { self->mergeFallbackIcons(icons); });
      });
  task->resume();
}

std::optional<CatalogService::URLMap> CatalogService::fallbackIconsFromDocument(const AnyValue& document) {
  const AnyDictionary* table = catalog::objectOfTexts(document);
  if (!table) {
    basalt::console::error("unexpected fallback images formats:", document);
    return std::nullopt;
  }
  URLMap icons;
  for (const auto& [key, iconText] : *table) {
    const std::string& icon = *iconText.asString();
    auto repository = URL::withString(key);
    auto iconURL = repository ? URL::withString(icon) : std::nullopt;
    if (!iconURL) {
      basalt::console::error("image-fallback contains invalid URLs:\n", "  repo:", key, "\n  icon:", icon);
      continue;
    }
    icons.insert_or_assign(repository->repositoryKey(), std::move(*iconURL));
  }
  return icons;
}

void CatalogService::mergeFallbackIcons(const URLMap& icons) {
  auto merged = fallbackIcons_;
  for (const auto& [key, icon] : icons) merged.insert_or_assign(key, icon);
  if (merged == fallbackIcons_) return;
  fallbackIcons_ = std::move(merged);
  fallbackKeys_.clear();
  fallbackKeys_.reserve(fallbackIcons_.size());
  for (const auto& [key, icon] : fallbackIcons_) fallbackKeys_.push_back(key);
  std::sort(fallbackKeys_.begin(), fallbackKeys_.end());
  for (const auto& [key, icon] : fallbackIcons_) {
    fallbackFails_.erase(key);
    orgIcons_.erase(key);
  }
  emitSignal();
}

std::optional<URL> CatalogService::iconURL(const URL& repository) {
  const RepositoryURLKey key = repository.repositoryKey();
  if (auto it = icons_.find(key); it != icons_.end()) {
    basalt::console::trace("using hardcoded icon for URL:", repository);
    return it->second;
  }
  if (fallbackIcons_.empty()) {
    basalt::console::trace("got no fallback icons yet ...");
    return std::nullopt;
  }
  if (auto it = fallbackIcons_.find(key); it != fallbackIcons_.end()) {
    basalt::console::trace("using fallback icon for URL:", repository);
    return it->second;
  }
  if (auto it = orgIcons_.find(key); it != orgIcons_.end()) {
    basalt::console::trace("using fallback org icon for URL:", repository);
    return it->second;
  }
  if (fallbackFails_.contains(key)) {
    basalt::console::trace("is failback fail:", repository);
    return std::nullopt;
  }
  // The owner's entries: repositories of the same owner and the owner's URL
  // written with a trailing "/". The keys are ordered, so they follow each
  // other from the first key not below the prefix.
  const std::string prefix = repository.deletingLastPathComponent().repositoryKey();
  auto owner = std::lower_bound(fallbackKeys_.begin(), fallbackKeys_.end(), std::string_view(prefix));
  if (owner != fallbackKeys_.end() && owner->starts_with(prefix)) {
    const URL& icon = fallbackIcons_.find(std::string(*owner))->second;
    basalt::console::trace([&] { return "using icon of " + std::string(*owner) + " for URL:"; }, repository);
    orgIcons_.insert_or_assign(key, icon);
    return icon;
  }
  std::size_t count = fallbackIcons_.size();
  basalt::console::trace("did not find icon for URL:", repository, "\n  key:", key, "\n  #icons:", count);
  fallbackFails_.insert(key);
  return std::nullopt;
}

std::optional<URL> CatalogService::snapshotImageURL(const URL& repository) const {
  auto it = snapshotImages_.find(repository.repositoryKey());
  if (it == snapshotImages_.end()) return std::nullopt;
  return it->second;
}

// MARK: - Per-repository documents

std::optional<URL> CatalogService::repositoryInfoURL(const URL& repository) const {
  if (!configuration_.repoInfoURL) return std::nullopt;
  return configuration_.repoInfoURL->appendingPathComponent(basalt::md5Hex(repository.repositoryKey()) + ".json");
}

std::shared_ptr<foundation::URLSessionDataTask> CatalogService::fetchRepositoryInfo(const URL& repository,
                                                                                    RepositoryInfoCompletion completion,
                                                                                    RepositoryInfoFailure failure) {
  std::optional<URL> documentURL = repositoryInfoURL(repository);
  if (!documentURL) {
    if (!toldNoRepoInfoURL_.exchange(true)) {
      basalt::console::info("no repository info URL set (RepoInfoURL), package pages show no catalog details");
    }
    return nullptr;
  }
  const URL url = std::move(*documentURL);
  auto request = URLRequest::withURL(url, URLRequest::CachePolicy::useProtocolCachePolicy, requestTimeout);
  // The reply reaches the caller on the main thread; a cancel that comes
  // after the task completed but before then still keeps it away.
  auto issued = std::make_shared<std::weak_ptr<foundation::URLSessionDataTask>>();
  auto fail = [issued, failure](foundation::Error error) {
    if (!failure) return;
    foundation::RunLoop::main().perform([issued, failure, error = std::move(error)] {
      auto task = issued->lock();
      if (task && task->wasCancelled()) return;
      failure(error);
    });
  };
  auto task = foundation::URLSession::shared()->jsonDataTask(
      request, nullptr,
      [url, repository, issued, fail, completion = std::move(completion)](std::optional<foundation::Error> error,
                                                                        AnyValue value) {
        if (error || value.isNil()) {
          basalt::console::error("failed to fetch repo info URL:", error, "\n", "  url: ", url.absoluteString(), "\n",
                                 "  repo:", repository.absoluteString());
          fail(error ? *error : foundation::Error(RepositoryInfoFormatError()));
          return;
        }
        const AnyDictionary* object = value.asDictionary();
        if (!object || object->empty()) {
          basalt::console::error("unexpected repo info format:", value);
          fail(RepositoryInfoFormatError());
          return;
        }
        auto record = CatalogRepositoryInfo::withDocument(*object);
        if (!record) {
          basalt::console::error("could not map repo info format:", value);
          fail(RepositoryInfoFormatError());
          return;
        }
        foundation::RunLoop::main().perform([issued, completion, record] {
          auto task = issued->lock();
          if (task && task->wasCancelled()) return;
          completion(record);
        });
      });
  *issued = task;
  task->resume();
  return task;
}

}  // namespace wendaro
