// Module loading: opening the library, symbol lookup, record validation,
// its resources, and the module's initialisation.
#include "module/module.h"

#include <algorithm>
#include <tuple>

#include "host_limits.h"
#include "call/module_call.h"
#include "module/platform.h"

namespace panel {

namespace {
constexpr uint16_t kEnglishUS = 0x0409;

// Resources in ascending type, id and language, numbers before names: the
// order a Windows DLL keeps them in, so that both builds describe a module
// alike.
bool ResourceBefore(const Resource& a, const Resource& b) {
    // !is_number sorts numbered types and names before named ones. std::cref keeps the text out of
    // the tuple by reference instead of by copy.
    auto key = [](const Resource& r) {
        return std::make_tuple(!r.type.is_number, r.type.number, std::cref(r.type.text), !r.name.is_number,
                               r.name.number, std::cref(r.name.text), r.language);
    };
    return key(a) < key(b);
}

}  // namespace

// The ModuleCall points into path_, so it is valid only while this Module lives and path_ is
// unchanged.
ModuleCall Module::ModuleRoutine(MODULE_ROUTINE routine, const char* which) const {
    return {.module = path_.c_str(), .routine = reinterpret_cast<const void*>(routine), .which = which};
}

// If Open fails, m is destroyed here. Because initialised_ is still false, the destructor only
// closes the library.
std::unique_ptr<Module> Module::Load(const std::string& path, PANELS* panels, std::string* err) {
    std::unique_ptr<Module> m(new Module());
    if (!m->Open(path, panels, err)) return nullptr;
    return m;
}

// De-initialisation runs only if initialisation ran, and before the library is closed. Symbols are
// unregistered only when they were registered.
Module::~Module() {
    if (initialised_ && linkage_->module_deinit) {
        CallMark mark(ModuleRoutine(linkage_->module_deinit, "module de-initialisation routine"));
        linkage_->module_deinit();
    }
    platform::Close(lib_);
    if (initialised_) UnregisterModuleSymbols(path_);
}

const GaugeEntry* Module::FindGauge(const std::string& name) const {
    for (const GaugeEntry& g : gauges_)
        if (g.name == name) return &g;
    return nullptr;
}

const ModuleBitmap* Module::FindBitmap(uint32_t id) const {
    auto it = bitmaps_.find(id);
    return it == bitmaps_.end() ? nullptr : &it->second;
}

void Module::ReadResources() {
    std::string why;
    // If the platform cannot list resources, the module loads with none and a warning. Every
    // bitmap lookup then fails.
    if (!platform::Resources(lib_, path_, &resources_, &why)) {
        warnings_.push_back(file_name_ + ": " + why);
        resources_.clear();
        return;
    }
    // The sort is stable, so duplicate ids keep their listed order and the emplace below keeps the
    // first one.
    std::stable_sort(resources_.begin(), resources_.end(), ResourceBefore);
    for (const Resource& r : resources_) {
        if (r.language != kEnglishUS)
            warnings_.push_back(file_name_ + ": resource " + ResourceTypeName(r.type) + " " + r.name.ToString() +
                                " has language " + std::to_string(r.language) + ", not English (United States)");
        // Resources with a named type or name stay in resources_ but are neither decoded nor
        // parsed.
        if (!r.type.is_number || !r.name.is_number) continue;
        if (r.type.number == kResourceBitmap) {
            ModuleBitmap b;
            b.id = r.name.number;
            b.language = r.language;
            // A bitmap that fails to decode is still stored, with ok false. bitmap_check can then
            // report why it cannot be used.
            b.ok = DecodeDib(r.data.data(), r.data.size(), &b.bitmap, &b.info, &b.error);
            if (!bitmaps_.emplace(b.id, std::move(b)).second)
                warnings_.push_back(file_name_ + ": bitmap " + std::to_string(r.name.number) + " appears twice; the first is used");
        } else if (r.type.number == kResourceVersion && !has_version_) {
            has_version_ = ParseVersionInfo(r.data, &version_, &why);
            if (!has_version_) warnings_.push_back(file_name_ + ": version resource unreadable: " + why);
        }
    }
}

// The module's own code runs only at the very end: the library, exports and every gauge are
// checked before module_init is called.
bool Module::Open(const std::string& path, PANELS* panels, std::string* err) {
    path_ = path;
#if defined(_WIN32)
    // If no separator is found, find_last_of returns npos, and npos + 1 wraps to 0, so the whole
    // path becomes the file name.
    file_name_ = path.substr(path.find_last_of("/\\:") + 1);
#else
    file_name_ = path.substr(path.find_last_of('/') + 1);
#endif
    auto fail = [&](const std::string& what) {
        *err = (file_name_.empty() ? path : file_name_) + ": " + what;
        return false;
    };
    std::string why;
    lib_ = platform::Open(path, &why);
    if (!lib_) return fail(why);
    // The memory map must exist before any exported address is checked against it.
    if (!memory_.Build(lib_, &why)) return fail(why);

    import_table_ = static_cast<IMPORT_TABLE*>(platform::FindExport(lib_, GAUGE_IMPORT_TABLE_SYMBOL));
    linkage_ = static_cast<GAUGESLINKAGE*>(platform::FindExport(lib_, GAUGE_LINKAGE_SYMBOL));
    if (!import_table_) return fail("exports no ImportTable");
    if (!linkage_) return fail("exports no Linkage");
    // ImportTable must be writable, because the panels pointer is stored into it below.
    if (!memory_.Writable(import_table_, sizeof(IMPORT_TABLE))) return fail("ImportTable lies outside the module's writable data");
    if (import_table_->panels.id != IMPORT_TABLE_PANELS_ID)
        return fail("ImportTable's first entry has id " + std::to_string(import_table_->panels.id) + ", not 15");
    if (import_table_->end.id != 0) return fail("ImportTable is not closed by an entry with id 0");
    if (!memory_.Readable(linkage_, sizeof(GAUGESLINKAGE))) return fail("Linkage lies outside the module");
    if (linkage_->module_id != GAUGE_MODULE_ID)
        return fail("Linkage module id is " + std::to_string(linkage_->module_id) + ", not 19 (0x13)");
    // Either routine may be null. A non-null one must point into the module's code.
    for (MODULE_ROUTINE r : {linkage_->module_init, linkage_->module_deinit})
        if (r && !memory_.Executable(reinterpret_cast<const void*>(r)))
            return fail("Linkage initialisation routine points outside the module's code");

    ReadResources();
    // Captures this, and is used only by CheckGauge during Open. size is written only for a bitmap
    // that decoded.
    BitmapCheck bitmap_check = [this](uint32_t id, BitmapSize* size, std::string* why) {
        const ModuleBitmap* b = FindBitmap(id);
        if (!b) return (*why = "is not in the module's resources", false);
        if (!b->ok) return (*why = "cannot be decoded: " + b->error, false);
        *size = {b->bitmap.width, b->bitmap.height};
        return true;
    };

    GAUGEHDR** list = linkage_->gauges;
    // A faulty gauge is kept with its error and does not stop the load. Only a broken gauge list
    // fails the whole module.
    for (size_t i = 0;; ++i) {
        if (i >= kMaxGauges) return fail("Linkage gauge list is not ended within " + std::to_string(kMaxGauges) + " entries");
        if (!memory_.ReadableArray(list + i, 1)) return fail("Linkage gauge list lies outside the module");
        if (!list[i]) break;
        GaugeEntry g;
        g.index = int(i) + 1;
        g.header = list[i];
        CheckGauge(memory_, bitmap_check, &g);
        if (!g.ok) g.error = file_name_ + ": " + g.error;
        gauges_.push_back(std::move(g));
    }

    // Stored only after every check has passed, and before the module's own initialisation runs.
    import_table_->panels.panels = panels;
    // Named before any of its code runs, for the crash handler's line.
    if (const void* base = platform::LoadBase(lib_)) RegisterModuleSymbols(path_, base, platform::RoutineSymbols);
    if (linkage_->module_init) {
        CallMark mark(ModuleRoutine(linkage_->module_init, "module initialisation routine"));
        linkage_->module_init();
    }
    // Set only after module_init has returned. The destructor relies on this flag to decide on
    // de-initialisation and symbol unregistration.
    initialised_ = true;
    return true;
}

}  // namespace panel
