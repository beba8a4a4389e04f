// The twelve dual-needle engine gauges of Brennox.gau: six instrument
// families, each shown once for engines 1 and 2 and once for engines 3 and 4.
// The gauges are data only: the host maps each needle's raw variable through
// the needle's table.
//
// A family's two gauges differ only in their names and in their needles'
// pictures and variables. So each family is written once (layout, face,
// help id, failures, calibration tables), each engine pair once (name,
// needle pictures, tokens), and one template builds a gauge's records from
// the two.
#include <array>
#include <cstddef>

#include "brennox_ids.h"
#include "dials.h"
#include "brennox.h"

namespace brennox {
namespace {

// ----------------------------------------------------------------- families

// What both gauges of a family share. Each needle gets its own copy of its
// table: the host writes its working turns into the entries.
template <size_t OddEntries, size_t EvenEntries>
struct Family {
    Layout layout;
    uint32_t face;        // background bitmap
    uint32_t face_flags;  // the background's image flags
    uint32_t bezel;       // front bezel bitmap on twin-scale dials; 0: none
    uint32_t help_id;     // of the parent mouse area; 0: none
    uint32_t key20_action;  // failure action under key 20; key 10 always has 0
    Table<OddEntries> odd_table;
    Table<EvenEntries> even_table;
};

constexpr Family<6, 6> manifold = {
    .layout = circular_dial,
    .face = IDB_MANIFOLD_FACE,
    .face_flags = IMAGE_FLAG_DRAW,
    .bezel = 0,
    .help_id = 43846,  // 0xAB46
    .key20_action = 0,
    .odd_table = manifold_table,
    .even_table = manifold_table,
};

constexpr Family<3, 3> tacho = {
    .layout = circular_dial,
    .face = IDB_TACHO_FACE,
    .face_flags = IMAGE_FLAG_DRAW,
    .bezel = 0,
    .help_id = 43880,  // 0xAB68
    .key20_action = 0,
    .odd_table = tacho_table,
    .even_table = tacho_table,
};

constexpr Family<6, 6> oilpres = {
    .layout = circular_dial,
    .face = IDB_OILPRES_FACE,
    .face_flags = IMAGE_FLAG_DRAW,
    .bezel = 0,
    .help_id = 43854,  // 0xAB4E
    .key20_action = 0,
    .odd_table = oilpres_table,
    .even_table = oilpres_table,
};

constexpr Family<7, 7> oiltemp = {
    .layout = twin_scale_dial,
    .face = IDB_OILTEMP_FACE,
    .face_flags = IMAGE_FLAG_DRAW,
    .bezel = IDB_OILTEMP_BEZEL,
    .help_id = 43855,  // 0xAB4F
    .key20_action = 0,
    .odd_table = oiltemp_left_table,
    .even_table = oiltemp_right_table,
};

// The only family whose face is lit and whose needles drop to 0 under
// failure 20.
constexpr Family<7, 7> cht = {
    .layout = twin_scale_dial,
    .face = IDB_CHT_FACE,
    .face_flags = IMAGE_FLAG_DRAW | IMAGE_FLAG_LUMINOUS,
    .bezel = IDB_CHT_BEZEL,
    .help_id = 43797,  // 0xAB15
    .key20_action = 2,
    .odd_table = cht_left_table,
    .even_table = cht_right_table,
};

constexpr Family<5, 5> coolant = {
    .layout = circular_dial,
    .face = IDB_COOLANT_FACE,
    .face_flags = IMAGE_FLAG_DRAW,
    .bezel = 0,
    .help_id = 0,
    .key20_action = 0,
    .odd_table = coolant_table,
    .even_table = coolant_table,
};

// ------------------------------------------------------------- engine pairs

// What one gauge of a family has of its own.
struct EnginePair {
    const char* name;      // as an aircraft panel places the gauge
    uint32_t odd_needle;   // bitmap of engine 1's or 3's needle
    uint32_t even_needle;  // bitmap of engine 2's or 4's needle
    uint32_t odd_token;    // engine 1's or 3's variable
    uint32_t even_token;   // engine 2's or 4's variable
};

// Within a family engine n's token is engine 1's plus 39 (n - 1), 35 for oil
// temperature.
constexpr EnginePair manifold_12 = {.name = "Manifold Pressure 1&2",
                                    .odd_needle = IDB_MANIFOLD_NEEDLE1, .even_needle = IDB_MANIFOLD_NEEDLE2,
                                    .odd_token = 391, .even_token = 430};  // 0x187, 0x1AE
constexpr EnginePair manifold_34 = {.name = "Manifold Pressure 3&4",
                                    .odd_needle = IDB_MANIFOLD_NEEDLE3, .even_needle = IDB_MANIFOLD_NEEDLE4,
                                    .odd_token = 469, .even_token = 508};  // 0x1D5, 0x1FC
constexpr EnginePair tacho_12 = {.name = "Tachometer 1&2",
                                 .odd_needle = IDB_TACHO_NEEDLE1, .even_needle = IDB_TACHO_NEEDLE2,
                                 .odd_token = 390, .even_token = 429};  // 0x186, 0x1AD
constexpr EnginePair tacho_34 = {.name = "Tachometer 3&4",
                                 .odd_needle = IDB_TACHO_NEEDLE3, .even_needle = IDB_TACHO_NEEDLE4,
                                 .odd_token = 468, .even_token = 507};  // 0x1D4, 0x1FB
constexpr EnginePair oilpres_12 = {.name = "Oil Pressure 1&2",
                                   .odd_needle = IDB_OILPRES_NEEDLE1, .even_needle = IDB_OILPRES_NEEDLE2,
                                   .odd_token = 418, .even_token = 457};  // 0x1A2, 0x1C9
constexpr EnginePair oilpres_34 = {.name = "Oil Pressure 3&4",
                                   .odd_needle = IDB_OILPRES_NEEDLE3, .even_needle = IDB_OILPRES_NEEDLE4,
                                   .odd_token = 496, .even_token = 535};  // 0x1F0, 0x217
constexpr EnginePair oiltemp_12 = {.name = "Oil Temperature 1&2",
                                   .odd_needle = IDB_OILTEMP_NEEDLE1, .even_needle = IDB_OILTEMP_NEEDLE2,
                                   .odd_token = 147, .even_token = 182};  // 0x93, 0xB6
constexpr EnginePair oiltemp_34 = {.name = "Oil Temperature 3&4",
                                   .odd_needle = IDB_OILTEMP_NEEDLE3, .even_needle = IDB_OILTEMP_NEEDLE4,
                                   .odd_token = 217, .even_token = 252};  // 0xD9, 0xFC
constexpr EnginePair cht_12 = {.name = "Cyl Head Temperature 1&2",
                               .odd_needle = IDB_CHT_NEEDLE1, .even_needle = IDB_CHT_NEEDLE2,
                               .odd_token = 415, .even_token = 454};  // 0x19F, 0x1C6
constexpr EnginePair cht_34 = {.name = "Cyl Head Temperature 3&4",
                               .odd_needle = IDB_CHT_NEEDLE3, .even_needle = IDB_CHT_NEEDLE4,
                               .odd_token = 493, .even_token = 532};  // 0x1ED, 0x214
constexpr EnginePair coolant_12 = {.name = "Radiator Coolant Temperature 1&2",
                                   .odd_needle = IDB_COOLANT_NEEDLE1, .even_needle = IDB_COOLANT_NEEDLE2,
                                   .odd_token = 417, .even_token = 456};  // 0x1A1, 0x1C8
constexpr EnginePair coolant_34 = {.name = "Radiator Coolant Temperature 3&4",
                                   .odd_needle = IDB_COOLANT_NEEDLE3, .even_needle = IDB_COOLANT_NEEDLE4,
                                   .odd_token = 495, .even_token = 534};  // 0x1EF, 0x216

// -------------------------------------------------------------------- gauge

constexpr ELEMENT_STATIC_IMAGE static_image(uint32_t bitmap, uint32_t flags, GAUGEHDR* gauge,
                                            ELEMENT_HEADER** above, const FAILURE_RECORD* failures) {
    return {
        .header = {
            .element_type = ELEMENT_TYPE_STATIC_IMAGE,
            .resource_id = bitmap,
            .position = {0, 0},
            .pivot_offset = {0, 0},
            .gauge_header = gauge,
            .next_element = above,
            .failure_systems = failures,
            .image_flags = flags,
        },
    };
}

// One gauge: the face, the even needle over it, the odd needle over that
// (so where both read the same the odd one shows), and on twin-scale dials
// the front bezel over everything.
template <const auto& family, const EnginePair& pair>
struct DualNeedleGauge {
    static GAUGEHDR header;
    static MOUSERECT mouse[3];
    static const FAILURE_RECORD failures[3];
    static ELEMENT_HEADER* roots[2];
    static ELEMENT_STATIC_IMAGE face;
    static ELEMENT_HEADER* over_face[2];
    static decltype(family.even_table) even_table;
    static ELEMENT_NEEDLE even_needle;
    static ELEMENT_HEADER* over_even[2];
    static decltype(family.odd_table) odd_table;
    static ELEMENT_NEEDLE odd_needle;
    static ELEMENT_HEADER* over_odd[2];
    static ELEMENT_STATIC_IMAGE bezel;

    // A circular dial ends at the odd needle; its bezel record is never made.
    static constexpr ELEMENT_HEADER* above_odd_needle() {
        if constexpr (family.bezel != 0)
            return &bezel.header;
        else
            return nullptr;
    }
};

template <const auto& family, const EnginePair& pair>
constinit GAUGEHDR DualNeedleGauge<family, pair>::header = {
    .gauge_header_version = GAUGE_HEADER_VERSION_700,
    .gauge_name = pair.name,
    .elements_list = roots,
    BRENNOX_GENERIC_ROUTINES,
    .size_x_mm = 100,
    .mouse_rect = mouse,
    .gauge_callback = nullptr,
    .flags = 0,
};

// No click reaches the module: the list only carries the help id.
template <const auto& family, const EnginePair& pair>
constinit MOUSERECT DualNeedleGauge<family, pair>::mouse[3] = {
    MOUSE_PARENT(family.help_id),
    MOUSE_PARENT_END,
    MOUSE_LIST_END,
};

template <const auto& family, const EnginePair& pair>
constinit const FAILURE_RECORD DualNeedleGauge<family, pair>::failures[3] = {
    {.key = 20, .action = family.key20_action, .reserved = 0},
    {.key = 10, .action = 0, .reserved = 0},
    {.key = 0, .action = 0, .reserved = 0},
};

template <const auto& family, const EnginePair& pair>
constinit ELEMENT_HEADER* DualNeedleGauge<family, pair>::roots[2] = {&face.header, nullptr};

template <const auto& family, const EnginePair& pair>
constinit ELEMENT_STATIC_IMAGE DualNeedleGauge<family, pair>::face =
    static_image(family.face, family.face_flags, &header, over_face, failures);

template <const auto& family, const EnginePair& pair>
constinit ELEMENT_HEADER* DualNeedleGauge<family, pair>::over_face[2] = {&even_needle.header, nullptr};

template <const auto& family, const EnginePair& pair>
constinit decltype(family.even_table) DualNeedleGauge<family, pair>::even_table = family.even_table;

template <const auto& family, const EnginePair& pair>
constinit ELEMENT_NEEDLE DualNeedleGauge<family, pair>::even_needle = {
    .header = {
        .element_type = ELEMENT_TYPE_NEEDLE,
        .resource_id = pair.even_needle,
        .position = family.layout.even_pivot,
        .pivot_offset = family.layout.pivot_offset,
        .gauge_header = &header,
        .next_element = over_even,
        .failure_systems = failures,
        .image_flags = IMAGE_FLAG_DRAW | IMAGE_FLAG_DYNAMIC | IMAGE_FLAG_SMOOTH,
    },
    .source_var = {.id = pair.even_token},
    .callback = {.of_element = nullptr},
    .nonlinearity = even_table.data(),
    .nonlinearity_count = uint32_t(family.even_table.size()),
    .max_degrees_per_tick = 6,
    .axis_point = {0, 0},
};

template <const auto& family, const EnginePair& pair>
constinit ELEMENT_HEADER* DualNeedleGauge<family, pair>::over_even[2] = {&odd_needle.header, nullptr};

template <const auto& family, const EnginePair& pair>
constinit decltype(family.odd_table) DualNeedleGauge<family, pair>::odd_table = family.odd_table;

template <const auto& family, const EnginePair& pair>
constinit ELEMENT_NEEDLE DualNeedleGauge<family, pair>::odd_needle = {
    .header = {
        .element_type = ELEMENT_TYPE_NEEDLE,
        .resource_id = pair.odd_needle,
        .position = family.layout.odd_pivot,
        .pivot_offset = family.layout.pivot_offset,
        .gauge_header = &header,
        .next_element = over_odd,
        .failure_systems = failures,
        .image_flags = IMAGE_FLAG_DRAW | IMAGE_FLAG_DYNAMIC | IMAGE_FLAG_SMOOTH,
    },
    .source_var = {.id = pair.odd_token},
    .callback = {.of_element = nullptr},
    .nonlinearity = odd_table.data(),
    .nonlinearity_count = uint32_t(family.odd_table.size()),
    .max_degrees_per_tick = 6,
    .axis_point = {0, 0},
};

template <const auto& family, const EnginePair& pair>
constinit ELEMENT_HEADER* DualNeedleGauge<family, pair>::over_odd[2] = {above_odd_needle(), nullptr};

template <const auto& family, const EnginePair& pair>
constinit ELEMENT_STATIC_IMAGE DualNeedleGauge<family, pair>::bezel =
    static_image(family.bezel, IMAGE_FLAG_DRAW, &header, nullptr, failures);

using ManifoldPressure12 = DualNeedleGauge<manifold, manifold_12>;
using ManifoldPressure34 = DualNeedleGauge<manifold, manifold_34>;
using Tachometer12 = DualNeedleGauge<tacho, tacho_12>;
using Tachometer34 = DualNeedleGauge<tacho, tacho_34>;
using OilPressure12 = DualNeedleGauge<oilpres, oilpres_12>;
using OilPressure34 = DualNeedleGauge<oilpres, oilpres_34>;
using OilTemperature12 = DualNeedleGauge<oiltemp, oiltemp_12>;
using OilTemperature34 = DualNeedleGauge<oiltemp, oiltemp_34>;
using CylHeadTemperature12 = DualNeedleGauge<cht, cht_12>;
using CylHeadTemperature34 = DualNeedleGauge<cht, cht_34>;
using CoolantTemperature12 = DualNeedleGauge<coolant, coolant_12>;
using CoolantTemperature34 = DualNeedleGauge<coolant, coolant_34>;

}  // namespace

GAUGEHDR* gauge_table[13] = {
    &ManifoldPressure12::header,
    &ManifoldPressure34::header,
    &Tachometer12::header,
    &Tachometer34::header,
    &OilPressure12::header,
    &OilPressure34::header,
    &OilTemperature12::header,
    &OilTemperature34::header,
    &CylHeadTemperature12::header,
    &CylHeadTemperature34::header,
    &CoolantTemperature12::header,
    &CoolantTemperature34::header,
    nullptr,
};

}  // namespace brennox
