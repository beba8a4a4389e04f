/* Resource ids of Vellard.gau, shared by its resource script and its gauge
 * source. Plain defines only: the resource compiler reads this file. */
#ifndef VELLARD_IDS_H
#define VELLARD_IDS_H

#define IDB_SUCTION_INSTRUMENT 1000
#define IDB_SUCTION_FACE 2000
#define IDB_SUCTION_NEEDLE 3000

#define VELLARD_VERSION_BINARY 1, 0, 0, 0
#define VELLARD_VERSION_STRING "1.0.0"

#endif /* VELLARD_IDS_H */
