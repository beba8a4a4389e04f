// Gauge validation: header, element chain, calibration tables, failure
// lists, value routines, bitmaps and mouse list.
#include "module/gauge_check.h"

#include <cctype>
#include <cmath>
#include <unordered_set>

#include "module/calibration.h"
#include "host_limits.h"

namespace panel {
namespace {

// Within the coordinates the host adds sizes to in int.
bool Near(int32_t v) { return v >= -kMaxCoordinate && v <= kMaxCoordinate; }
// Both coordinates must lie within kMaxCoordinate of 0.
bool Near(PIXPOINT p) { return Near(p.x) && Near(p.y); }
std::string PointText(PIXPOINT p) { return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")"; }
std::string Beyond() {
    return " lies beyond the " + std::to_string(kMaxCoordinate) + " pixels either side of 0 a gauge may use";
}

// Gives the record size for each known element kind. A result of 0 marks the kind as unknown, and
// CheckElement refuses it on that basis.
size_t KindSize(uint32_t kind) {
    switch (kind) {
        case ELEMENT_TYPE_STATIC_IMAGE: return sizeof(ELEMENT_STATIC_IMAGE);
        case ELEMENT_TYPE_NEEDLE: return sizeof(ELEMENT_NEEDLE);
        case ELEMENT_TYPE_SLIDER: return sizeof(ELEMENT_SLIDER);
        case ELEMENT_TYPE_ICON: return sizeof(ELEMENT_ICON);
        case ELEMENT_TYPE_MOVING_IMAGE: return sizeof(ELEMENT_MOVING_IMAGE);
        default: return 0;
    }
}

// Walks one gauge depth first and stops at the first fault. That fault is written into *entry_,
// and the elements and roots gathered so far are discarded.
class Checker {
public:
    Checker(const MemoryMap& mem, const BitmapCheck& bitmaps, GaugeEntry* entry)
        : mem_(mem), bitmaps_(bitmaps), entry_(entry), gauge_(entry->header) {}

    // The order matters: the header's memory is checked, then name, version, routines, element
    // tree and mouse list. Each step reads only fields that the steps before it have already
    // bounded.
    bool Run() {
        // The whole header must be writable before any of its fields is read.
        if (!mem_.Writable(gauge_, sizeof(GAUGEHDR))) return Fail("header lies outside the module's writable data");
        std::string name;
        // Fails on a null pointer, on an address outside a readable range, or when no terminator
        // comes within kMaxNameLength characters.
        if (!gauge_->gauge_name || !mem_.String(gauge_->gauge_name, kMaxNameLength, &name))
            return Fail("name is missing, outside the module or longer than " + std::to_string(kMaxNameLength) +
                        " characters");
        if (name.empty()) return Fail("name is empty");
        // Only printable ASCII, 0x20 to 0x7e, is allowed in a name.
        for (unsigned char c : name)
            if (c < 0x20 || c > 0x7e) return Fail("name has a character that is not printable");
        // The name is stored only once it is valid. Failures before this point are therefore
        // reported by index alone, e.g. "gauge #3".
        entry_->name = name;
        const uint32_t v = gauge_->gauge_header_version;
        if (v != GAUGE_HEADER_VERSION_700 && v != GAUGE_HEADER_VERSION_610)
            return Fail("header version " + std::to_string(v) + " is not 700 or 610");

        const GAUGE_ROUTINE routines[] = {gauge_->query_routine, gauge_->initialize_routine,
                                          gauge_->update_routine, gauge_->draw_routine, gauge_->kill_routine};
        const char* names[] = {"query", "initialise", "update", "draw", "kill"};
        // Null routines pass, as they do everywhere that Code is used. A non-null routine must
        // point into an executable range.
        for (size_t i = 0; i < 5; ++i)
            if (!Code(reinterpret_cast<const void*>(routines[i])))
                return Fail(std::string(names[i]) + " routine points outside the module's code");
        if (!Code(reinterpret_cast<const void*>(gauge_->install_routine)))
            return Fail("install routine points outside the module's code");
        if (!Code(reinterpret_cast<const void*>(gauge_->generate_routine)))
            return Fail("generate routine points outside the module's code");
        if (!Code(reinterpret_cast<const void*>(gauge_->gauge_callback)))
            return Fail("gauge callback points outside the module's code");
        // A version-610 header must leave its callback null.
        if (v == GAUGE_HEADER_VERSION_610 && gauge_->gauge_callback)
            return Fail("a version-610 header has a gauge callback");

        // Depth 0 marks the root list. Only that list may not be null.
        if (!CheckList(gauge_->elements_list, 0, "element list")) return false;
        if (entry_->elements.empty()) return Fail("element list has no element");
        // A version-700 header must carry a mouse list. For version 610 the list is optional, but
        // it is checked if present.
        if (v == GAUGE_HEADER_VERSION_700 && !gauge_->mouse_rect) return Fail("has no mouse area list");
        if (gauge_->mouse_rect && !CheckMouse(gauge_->mouse_rect)) return false;
        // ok is set only here, after every check has passed.
        entry_->ok = true;
        return true;
    }

private:
    // Writes the message, prefixed with the gauge's name or index, and clears the partial element
    // lists. A failed entry therefore never carries elements. It returns false so that callers can
    // write return Fail(...).
    bool Fail(const std::string& what) {
        entry_->error = "gauge " + Where() + ": " + what;
        entry_->elements.clear();
        entry_->roots.clear();
        return false;
    }
    bool FailElement(int number, const ELEMENT_HEADER* e, const std::string& what) {
        return Fail(DescribeElement(number, e) + ": " + what);
    }
    std::string Where() const {
        return (entry_->name.empty() ? "#" + std::to_string(entry_->index)
                                     : "\"" + entry_->name + "\" (#" + std::to_string(entry_->index) + ")");
    }
    // A null pointer counts as valid here, meaning no routine.
    bool Code(const void* p) const { return !p || mem_.Executable(p); }

    // A null-terminated list of element pointers and everything below it.
    bool CheckList(ELEMENT_HEADER** list, int depth, const std::string& what) {
        // A null child list simply means the element has no children. Only a missing root list is
        // a fault.
        if (!list) return depth > 0 || Fail(what + " is missing");
        for (size_t i = 0;; ++i) {
            // The bound is on entries per list. The total across all lists is held to kMaxElements
            // by CheckElement.
            if (i >= kMaxListEntries) return Fail(what + " is not ended within " + std::to_string(kMaxListEntries) + " entries");
            // Each slot is checked for readability just before it is read, so a list running off
            // the end of a range fails at that slot.
            if (!mem_.ReadableArray(list + i, 1)) return Fail(what + " lies outside the module");
            ELEMENT_HEADER* e = list[i];
            if (!e) return true;
            if (!CheckElement(e, depth)) return false;
            // roots get an element only after its whole subtree has passed. Their order is the
            // root list's order.
            if (depth == 0) entry_->roots.push_back(e);
        }
    }

    bool CheckElement(ELEMENT_HEADER* e, int depth) {
        // Elements are numbered in pre-order, because each is pushed before its children are
        // walked. A root A with child B, followed by root C, gives A=1, B=2, C=3.
        const int number = int(entry_->elements.size()) + 1;
        // Each level of recursion pushes one element before it descends, so this cap also bounds
        // the recursion depth.
        if (entry_->elements.size() >= kMaxElements)
            return Fail("has more than " + std::to_string(kMaxElements) + " elements");
        // Only the common header is checked first, because element_type must be read before the
        // full record size is known.
        if (!mem_.Writable(e, sizeof(ELEMENT_HEADER)))
            return Fail("element " + std::to_string(number) + " lies outside the module's writable data");
        // The element is recorded before its children are walked. A child list that points back to
        // an ancestor is therefore caught, as is one element shared by two lists.
        if (!seen_.insert(e).second)
            return FailElement(number, e, "is reached twice: the element chain has a cycle or a shared element");
        const size_t size = KindSize(e->element_type);
        if (size == 0) return FailElement(number, e, "element kind " + std::to_string(e->element_type) + " is unknown");
        if (!mem_.Writable(e, size)) return FailElement(number, e, "record lies outside the module's writable data");
        // Each element must point back to the gauge being checked.
        if (e->gauge_header != gauge_) return FailElement(number, e, "names another gauge as its own");
        if (!Near(e->position)) return FailElement(number, e, "position " + PointText(e->position) + Beyond());
        if (!Near(e->pivot_offset))
            return FailElement(number, e, "pivot offset " + PointText(e->pivot_offset) + Beyond());
        if (!CheckFailures(number, e)) return false;
        if (!CheckKind(number, e)) return false;
        // Elements are pushed in visiting order, which becomes the drawing order.
        entry_->elements.push_back({e, depth});
        return CheckList(e->next_element, depth + 1, DescribeElement(number, e) + ": child list");
    }

    bool CheckFailures(int number, const ELEMENT_HEADER* e) {
        const FAILURE_RECORD* f = e->failure_systems;
        // A missing failure list is allowed.
        if (!f) return true;
        for (size_t i = 0;; ++i) {
            if (i >= kMaxListEntries)
                return FailElement(number, e, "failure list is not ended within " + std::to_string(kMaxListEntries) + " entries");
            if (!mem_.ReadableArray(f + i, 1)) return FailElement(number, e, "failure list lies outside the module");
            // The list ends at the first entry with key 0. That entry must also have action and
            // reserved set to zero.
            if (f[i].key == 0) {
                if (f[i].action != 0 || f[i].reserved != 0)
                    return FailElement(number, e, "failure list entry " + std::to_string(i) + " has key 0 but is not all zero");
                return true;
            }
        }
    }

    // size is optional; when the caller passes none, the size is written into a local copy and
    // dropped.
    bool Bitmap(int number, const ELEMENT_HEADER* e, uint32_t id, BitmapSize* size = nullptr) {
        std::string why;
        BitmapSize ignored;
        if (bitmaps_(id, size ? size : &ignored, &why)) return true;
        return FailElement(number, e, "bitmap " + std::to_string(id) + " " + why);
    }

    // A version-610 needle's axis point turns its picture, so it must name
    // a pixel of that picture; (0, 0) names none.
    bool AxisPoint(int number, const ELEMENT_NEEDLE* n, const BitmapSize& size) {
        const PIXPOINT a = n->axis_point;
        // The check applies only to version-610 headers with a non-zero axis point.
        if (gauge_->gauge_header_version != GAUGE_HEADER_VERSION_610 || (a.x == 0 && a.y == 0)) return true;
        // Accepts points with 0 ≤ x < width and 0 ≤ y < height. For a 20 x 100 bitmap, (10, 99)
        // passes and (10, 100) fails.
        if (a.x >= 0 && a.y >= 0 && a.x < size.width && a.y < size.height) return true;
        return FailElement(number, &n->header,
                           "axis point (" + std::to_string(a.x) + ", " + std::to_string(a.y) +
                               ") lies outside the needle bitmap (" + std::to_string(size.width) + " x " +
                               std::to_string(size.height) + ")");
    }

    bool Routine(int number, const ELEMENT_HEADER* e, const VALUE_ROUTINE& r, const char* what) {
        if (Code(reinterpret_cast<const void*>(r.of_element))) return true;
        return FailElement(number, e, std::string(what) + " points outside the module's code");
    }

    bool CheckKind(int number, ELEMENT_HEADER* e) {
        switch (e->element_type) {
            case ELEMENT_TYPE_STATIC_IMAGE:
                return Bitmap(number, e, e->resource_id);
            case ELEMENT_TYPE_NEEDLE: {
                auto* n = reinterpret_cast<ELEMENT_NEEDLE*>(e);
                if (!Routine(number, e, n->callback, "value routine")) return false;
                // The count is bounded first, which also keeps the byte-size multiplication on the
                // next line small.
                if (n->nonlinearity_count < 1 || n->nonlinearity_count > kMaxListEntries)
                    return FailElement(number, e, "calibration table count " + std::to_string(n->nonlinearity_count) +
                                                      " is not between 1 and " + std::to_string(kMaxListEntries));
                if (!n->nonlinearity || !mem_.Writable(n->nonlinearity, n->nonlinearity_count * sizeof(NONLINEARITY)))
                    return FailElement(number, e, "calibration table lies outside the module's writable data");
                // The calibration is built only to prove the table can be followed, and is then
                // discarded. Its error text becomes the element's failure.
                Calibration cal;
                std::string why;
                if (!BuildNeedleCalibration(*n, &cal, &why)) return FailElement(number, e, why);
                BitmapSize size;
                // Bitmap fills size before AxisPoint reads it. The && ensures AxisPoint runs only
                // when the bitmap was found.
                return Bitmap(number, e, e->resource_id, &size) && AxisPoint(number, n, size);
            }
            case ELEMENT_TYPE_SLIDER: {
                auto* s = reinterpret_cast<ELEMENT_SLIDER*>(e);
                return Routine(number, e, s->x.callback, "x value routine") &&
                       Routine(number, e, s->y.callback, "y value routine") && Bitmap(number, e, e->resource_id);
            }
            case ELEMENT_TYPE_ICON: {
                auto* ic = reinterpret_cast<ELEMENT_ICON*>(e);
                if (!Routine(number, e, ic->callback, "value routine")) return false;
                if (ic->image_count < 1 || ic->image_count > kMaxListEntries)
                    return FailElement(number, e, "image count " + std::to_string(ic->image_count) + " is not between 1 and " +
                                                      std::to_string(kMaxListEntries));
                // An icon uses consecutive bitmap ids. With resource_id 100 and image_count 3, ids
                // 100, 101 and 102 must all exist.
                for (uint32_t i = 0; i < ic->image_count; ++i)
                    if (!Bitmap(number, e, e->resource_id + i)) return false;
                return true;
            }
            case ELEMENT_TYPE_MOVING_IMAGE: {
                auto* m = reinterpret_cast<ELEMENT_MOVING_IMAGE*>(e);
                if (!Routine(number, e, m->x.callback, "x value routine") ||
                    !Routine(number, e, m->y.callback, "y value routine"))
                    return false;
                // The comparison is negated, so any pair that does not compare as min ≤ max fails,
                // not only pairs where min is greater.
                if (!(m->x.min <= m->x.max) || !(m->y.min <= m->y.max))
                    return FailElement(number, e, "range minimum is above its maximum");
                // A moving image needs two bitmaps: resource_id and the id after it.
                return Bitmap(number, e, e->resource_id) && Bitmap(number, e, e->resource_id + 1);
            }
        }
        // Reached only by kinds outside the switch, which CheckElement has already refused through
        // KindSize.
        return false;
    }

    bool CheckMouse(const MOUSERECT* m) {
        std::string why;
        // On failure the message from CheckMouseList gets the gauge prefix through Fail.
        return CheckMouseList(mem_, m, &why) || Fail(why);
    }

    // mem_ and bitmaps_ are held by reference, so the caller's objects must outlive the Checker.
    // CheckGauge keeps the Checker as a temporary, which satisfies this.
    const MemoryMap& mem_;
    const BitmapCheck& bitmaps_;
    GaugeEntry* entry_;
    GAUGEHDR* gauge_;
    // Every element address visited in this gauge, used to detect cycles and shared elements.
    std::unordered_set<const ELEMENT_HEADER*> seen_;
};

}  // namespace

// Each entry's box and routine are checked before its kind. The list is accepted only when the
// closing entry is reached.
bool CheckMouseList(const MemoryMap& mem, const MOUSERECT* m, std::string* err) {
    // The expected shape is one parent, any number of children, then the end of the parent and the
    // closing entry. For example, PARENT, CHILD, CHILD, PARENT_END, END succeeds at entry 4.
    enum { kParent, kChildren, kClosing } expect = kParent;
    // The loop leaves only through a return: on success at the closing entry, or on the first
    // fault.
    for (size_t i = 0;; ++i) {
        const std::string at = "mouse area " + std::to_string(i);
        if (i >= kMaxListEntries)
            return (*err = "mouse area list is not closed within " + std::to_string(kMaxListEntries) + " entries", false);
        if (!mem.ReadableArray(m + i, 1)) return (*err = "mouse area list lies outside the module", false);
        const MOUSERECT& r = m[i];
        const PIXBOX& b = r.box;
        // The box's x and y must lie within kMaxCoordinate of 0, and its width and height may be
        // at most kMaxCanvasSide.
        if (!Near(b.x) || !Near(b.y) || b.width > kMaxCanvasSide ||
            b.height > kMaxCanvasSide)
            return (*err = at + ": box (" + std::to_string(b.x) + ", " + std::to_string(b.y) + ", " +
                           std::to_string(b.width) + ", " + std::to_string(b.height) + ") lies beyond the " +
                           std::to_string(kMaxCoordinate) + " pixels either side of 0 or is wider or taller than " +
                           std::to_string(kMaxCanvasSide),
                    false);
        if (r.routine && !mem.Executable(reinterpret_cast<const void*>(r.routine)))
            return (*err = at + ": mouse routine points outside the module's code", false);
        switch (expect) {
            case kParent:
                if (r.kind != MOUSE_KIND_PARENT) return (*err = at + ": the list does not begin with a parent area", false);
                expect = kChildren;
                break;
            case kChildren:
                if (r.kind == MOUSE_KIND_CHILD) {
                    if (!r.routine) return (*err = at + ": child area has no mouse routine", false);
                    // Only child areas must have a positive width and height, and a routine.
                    if (r.box.width <= 0 || r.box.height <= 0) return (*err = at + ": child area has an empty box", false);
                } else if (r.kind == MOUSE_KIND_PARENT_END) {
                    expect = kClosing;
                } else {
                    return (*err = at + ": kind " + std::to_string(r.kind) +
                                   " where a child area or the end of the parent belongs",
                            false);
                }
                break;
            case kClosing:
                if (r.kind != MOUSE_KIND_END)
                    return (*err = at + ": the end of the parent is not followed by the closing entry", false);
                // Entries after the closing one are never read.
                return true;
        }
    }
}

const char* ElementKindName(uint32_t kind) {
    switch (kind) {
        case ELEMENT_TYPE_STATIC_IMAGE: return "static_image";
        case ELEMENT_TYPE_NEEDLE: return "needle";
        case ELEMENT_TYPE_SLIDER: return "slider";
        case ELEMENT_TYPE_ICON: return "icon";
        case ELEMENT_TYPE_MOVING_IMAGE: return "moving_image";
        default: return "unknown";
    }
}

std::string DescribeElement(int number, const ELEMENT_HEADER* e) {
    return "element " + std::to_string(number) + " (" + ElementKindName(e->element_type) + ", bitmap " +
           std::to_string(e->resource_id) + ")";
}

// The entry is reset first so that results from an earlier check cannot survive. Run's return
// value is not needed, because the outcome lives in entry->ok and entry->error.
void CheckGauge(const MemoryMap& mem, const BitmapCheck& bitmaps, GaugeEntry* entry) {
    entry->ok = false;
    entry->elements.clear();
    entry->roots.clear();
    Checker(mem, bitmaps, entry).Run();
}

}  // namespace panel
