/* Resource ids of Brennox.gau, shared by its resource script and its gauge
 * sources. Plain defines only: the resource compiler reads this file.
 *
 * Each family owns a block from 0x1000 + 0x100 * k (k = 0 manifold
 * pressure, 1 oil pressure, 2 oil temperature, 3 tachometer, 4 cylinder-head
 * temperature, 5 coolant temperature) and holds its pictures at the block's
 * start and then every third id. */
#ifndef BRENNOX_IDS_H
#define BRENNOX_IDS_H

#define IDB_MANIFOLD_FACE 4096
#define IDB_MANIFOLD_NEEDLE1 4099
#define IDB_MANIFOLD_NEEDLE2 4102
#define IDB_MANIFOLD_NEEDLE3 4105
#define IDB_MANIFOLD_NEEDLE4 4108

#define IDB_OILPRES_FACE 4352
#define IDB_OILPRES_NEEDLE1 4355
#define IDB_OILPRES_NEEDLE2 4358
#define IDB_OILPRES_NEEDLE3 4361
#define IDB_OILPRES_NEEDLE4 4364

#define IDB_OILTEMP_FACE 4608
#define IDB_OILTEMP_BEZEL 4611
#define IDB_OILTEMP_NEEDLE1 4614
#define IDB_OILTEMP_NEEDLE2 4617
#define IDB_OILTEMP_NEEDLE3 4620
#define IDB_OILTEMP_NEEDLE4 4623

#define IDB_TACHO_FACE 4864
#define IDB_TACHO_NEEDLE1 4867
#define IDB_TACHO_NEEDLE2 4870
#define IDB_TACHO_NEEDLE3 4873
#define IDB_TACHO_NEEDLE4 4876

#define IDB_CHT_FACE 5120
#define IDB_CHT_BEZEL 5123
#define IDB_CHT_NEEDLE1 5126
#define IDB_CHT_NEEDLE2 5129
#define IDB_CHT_NEEDLE3 5132
#define IDB_CHT_NEEDLE4 5135

#define IDB_COOLANT_FACE 5376
#define IDB_COOLANT_NEEDLE1 5379
#define IDB_COOLANT_NEEDLE2 5382
#define IDB_COOLANT_NEEDLE3 5385
#define IDB_COOLANT_NEEDLE4 5388

#define BRENNOX_VERSION_BINARY 1, 0, 0, 0
#define BRENNOX_VERSION_STRING "1.0.0"

#endif /* BRENNOX_IDS_H */
