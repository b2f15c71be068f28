// Built-in conversion tables of the firmware that carries no calibration
// block (up to 6.0115), and the selector that picks one by firmware version.
#include "walk.h"

namespace mvprot {

// Segments (upper, slope, base): a segment holds for scaled rates below its
// upper; upper 0 marks the last segment. Slopes such as 1.0f / 7 are the
// single-precision values the device firmware computes with.
const nscds_s nscds_224[] = {{0, 0.0f, 5696}};
const nscds_s nscds_410[] = {{0, 0.0f, 5360}};
const nscds_s nscds_530[] = {{0, 0.0f, 6403}};
const nscds_s nscds_534[] = {
    {20, 46.0f, 3377}, {200, 6.0f, 4298}, {2000, 0.8f, 5345}, {20000, 1.0f / 7, 6830}, {0, 1.0f / 21, 9457}};
const nscds_s nscds_538[] = {{396, 4.0f, 4311}, {1385, 1.0f, 5797}, {4910, 0.25f, 6771}, {0, 1.0f / 22, 7645}};
const nscds_s nscds_def[] = {
    {118, 0.0f, 4442}, {415, 3.0f, 4442}, {1418, 1.0f, 5340}, {4815, 1.0f / 3, 6363}, {0, 0.1f, 7541}};

// fw_max is single precision, like the firmware version it is compared
// with: the version text "2.235" equals the first bound and selects row 0.
const nscd_s NSCD[6] = {
    {2.235f, 0, nscds_224}, {4.095f, 0, nscds_410}, {5.295f, 0, nscds_530},
    {5.335f, 0, nscds_534}, {5.375f, 1, nscds_538}, {6.999f, 0, nscds_def},
};

}  // namespace mvprot
