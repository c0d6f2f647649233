#pragma once
// The catalog: the sidebar's sections, the icon and snapshot-image tables of
// the catalog document, and the fallback icons by repository or owner. At
// launch it shows the catalog kept from the last run ("Sections.json" in the
// caches folder, else the copy shipped with the application) and then
// refreshes it, and the fallback icons, from their URLs. It also finds a
// repository's icon and fetches its per-repository catalog document.
//
// Listeners (empty payload) hear when the sections change and when a merge
// changes the fallback icons. All state is the main thread's; the replies
// are parsed on the session's queue and handed over through the main run
// loop.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "Basalt/Foundation/ChangeObservableObject.h"
#include "Basalt/console/HeldLog.h"
#include "Platform/Foundation/AnyValue.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/FunctionRef.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/URLSessionDataTask.h"
#include "app/Data/CatalogRepositoryInfo.h"
#include "app/Data/CatalogSection.h"
#include "app/Data/Utilities/FileHelpers.h"
#include "app/Data/Utilities/RepositoryURLs.h"

namespace wendaro {

class CatalogService : public basalt::ChangeObservableObject<std::monostate>,
                       public std::enable_shared_from_this<CatalogService> {
 public:
  // Where an instance finds its documents and files. The shared instance
  // takes them from the settings (each read once per process), the caches
  // folder and the main bundle; tests make instances of their own.
  struct Configuration {
    // "ForceTemplateCopy": the template replaces the cached catalog at start.
    bool forceTemplateCopy = false;
    // "CatalogInfoURL", "ImageFallbackURL", "RepoInfoURL"; none when the
    // setting is not set, and then the document is never requested.
    std::optional<foundation::URL> catalogInfoURL;
    std::optional<foundation::URL> imageFallbackURL;
    std::optional<foundation::URL> repoInfoURL;
    // "Sections.json" in the caches folder.
    foundation::URL cacheFileURL;
    // The application's resource "Sections.json"; none when it has none.
    std::optional<foundation::URL> templateURL;

    static Configuration fromSettings();
  };

  using RepositoryInfoCompletion = std::function<void(std::shared_ptr<const CatalogRepositoryInfo>)>;
  using RepositoryInfoFailure = std::function<void(const foundation::Error&)>;
  // A per-repository document that is no usable record.
  class RepositoryInfoFormatError : public foundation::ErrorType {
   public:
    std::string description() const override { return "unexpected repo info format"; }
  };
  // Repository key to image URL.
  using URLMap = std::unordered_map<RepositoryURLKey, foundation::URL>;

  // The application's instance, made on first use.
  static const std::shared_ptr<CatalogService>& shared();
  static std::shared_ptr<CatalogService> make(Configuration configuration);

  const Configuration& configuration() const { return configuration_; }

  // Once, at launch: shows the cached catalog (see showCachedCatalog), then
  // requests the fallback images and the catalog document, each only when
  // its URL is set (an unset one logs one info line).
  void start();
  // The synchronous part of start: copies the template to the cache file
  // when there is none or the setting says so, and also, when no catalog URL
  // is set, when the cache file differs from the template (nothing but an
  // older template can have put it there, so an upgrade shows its own
  // catalog). Then reads the cache file (JSON, else property list) into the
  // sections. When the cache file cannot be written or read, or holds no
  // document of the catalog's form, the template itself is shown with one
  // warn line that tells why (the readers' lines go into it). The one
  // placeholder section "Discover" comes only when that gives no sections
  // either.
  void showCachedCatalog();

  const CatalogSections& sections() const { return sections_; }
  // Replaces the sections; the listeners hear it when the new list differs.
  void setSections(CatalogSections sections);

  // Applies a catalog document: a list of section objects, or an object
  // whose "sidebar" is one (with optional "icons" and "snapshot-images"
  // tables). Any other value is logged and changes nothing.
  void processCatalogInfo(const foundation::AnyValue& document);
  // Whether processCatalogInfo takes the document's form (it may still
  // drop every section in it). Any thread.
  static bool isCatalogDocument(const foundation::AnyValue& document);
  // The body as JSON (object or array), else as property list; none when it
  // is neither. Both readers refuse nesting deeper than 512 levels. Any
  // thread.
  static std::optional<foundation::AnyValue> parseCatalogData(const foundation::Data& body);

  // The icon to show for a repository, from the catalog's icons, the
  // fallback icons of the repository or of another repository of its owner.
  // Remembers what the owner search finds, and misses; tells nobody.
  std::optional<foundation::URL> iconURL(const foundation::URL& repository);
  std::optional<foundation::URL> snapshotImageURL(const foundation::URL& repository) const;

  // Requests the repository's per-repository document and returns the
  // started task. The completion runs on the main thread with the record;
  // it does not run when the request fails or the document is no usable
  // record (logged): `failure` then runs on the main thread with the
  // error (a RepositoryInfoFormatError for a document that is no record).
  // Neither runs once the task is cancelled. Without a "RepoInfoURL"
  // setting nothing is requested, the answer is no task and neither runs;
  // the first such call logs one info line. Any thread.
  std::shared_ptr<foundation::URLSessionDataTask> fetchRepositoryInfo(const foundation::URL& repository,
                                                                      RepositoryInfoCompletion completion,
                                                                      RepositoryInfoFailure failure = {});
  // Where the per-repository document of a repository lies: the
  // "RepoInfoURL" setting plus the MD5 hex of its repository key and ".json";
  // none without the setting.
  std::optional<foundation::URL> repositoryInfoURL(const foundation::URL& repository) const;

  // The fallback-images document's icons by repository key; entries whose
  // key or icon is no URL are logged and left out. None, logged, when the
  // document is no object of texts. Any thread.
  static std::optional<URLMap> fallbackIconsFromDocument(const foundation::AnyValue& document);
  // Adds the icons to the fallback icons; when that changed them, forgets
  // the owner-search results and misses of their keys and tells the
  // listeners.
  void mergeFallbackIcons(const URLMap& icons);

  const URLMap& icons() const { return icons_; }
  const URLMap& snapshotImages() const { return snapshotImages_; }
  const URLMap& fallbackIcons() const { return fallbackIcons_; }
  const URLMap& orgIcons() const { return orgIcons_; }
  const std::unordered_set<RepositoryURLKey>& fallbackFails() const { return fallbackFails_; }

  basalt::EventListenerSet<std::monostate>& listeners() override { return listeners_; }

 private:
  explicit CatalogService(Configuration configuration) : configuration_(std::move(configuration)) {}

  // Where the sections shown at start came from, for the log.
  enum class Origin { shipped, cached, placeholder };
  // What became of copying the template to the cache file (or of finding it
  // there already: copied).
  enum class Copy { notTried, copied, noTemplate, notWritten };

  Copy copyTemplateToCache();
  bool cacheDiffersFromTemplate() const;
  // A catalog file read: its document, and when its sections were made as
  // it was read, those, with the lines their making wrote (told when they
  // are shown).
  struct ReadCatalog {
    foundation::AnyValue value;
    std::optional<CatalogSections> sections;
    std::shared_ptr<basalt::HeldLog> sectionLines;
  };
  // The file's catalog document (JSON, else property list); none, with its
  // lines to `log`, when it cannot be read or is not of the catalog's form.
  static std::optional<ReadCatalog> readCatalogFile(const foundation::URL& file, basalt::Logger& log);
  void showCatalogDocument(ReadCatalog& document);
  // Reads and applies the file's catalog document (failures logged); true
  // when there was one.
  bool showCatalogFile(const foundation::URL& file);
  // processCatalogInfo with the sections made by `makeSections` from the
  // document's list of section objects.
  void processCatalogInfo(const foundation::AnyValue& document,
                          foundation::FunctionRef<CatalogSections(const foundation::AnyArray& sidebar)> makeSections);
  void addFallbackSection();
  void fetchCatalogInfo();
  void writeCatalogCache(const foundation::Data& body) const;
  void fetchFallbackImages();
  static URLMap makeURLMap(const foundation::AnyDictionary& table);

  const Configuration configuration_;
  Origin origin_ = Origin::placeholder;
  CatalogSections sections_;
  URLMap icons_;
  URLMap snapshotImages_;
  URLMap fallbackIcons_;
  // The keys of fallbackIcons_ in ascending order, so that the owner search
  // finds an owner's entries next to each other. Made anew at every merge
  // that changes the fallback icons.
  std::vector<std::string_view> fallbackKeys_;
  URLMap orgIcons_;
  std::unordered_set<RepositoryURLKey> fallbackFails_;
  basalt::EventListenerSet<std::monostate> listeners_;
  // Whether the missing "RepoInfoURL" was logged; any thread.
  std::atomic<bool> toldNoRepoInfoURL_{false};
};

}  // namespace wendaro
