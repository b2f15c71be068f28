// The counting table: the slots of of_s for a run that wants only the
// pre-check's two counters. Nothing is formatted and nothing is appended;
// out_dr and out_new_pi keep the counters exactly as the text layout's
// formatters keep them, so that such a run gives the same status, rows and
// interval as a pre-check run that writes the whole text report.
#include "output.h"

namespace mvprot {

namespace {

void no_text(const char*) {}
void no_bad_data(BD_E, std::uint8_t) {}
void no_number(std::uint16_t) {}
void no_event() {}
void no_oob_pi(std::int64_t, std::uint32_t) {}
void no_ts(std::int64_t) {}
void no_cds(std::uint8_t) {}
void no_pulses(std::int64_t, std::uint64_t, std::uint32_t) {}

// Rates of zero or more count as rows, as in out_dr of the formatters.
void count_dr(float dr) {
    if (dr >= 0) ++sink().ncheckedRowCount;
}

// The text layout's counter: the interval announced last, 0 once stopped.
void count_new_pi(std::uint32_t d) { sink().ncheckedInterval = static_cast<std::int32_t>(d); }

}  // namespace

void fill_counters(of_s* table) {
    table->out_sw_version = no_text;
    table->out_bad_data = no_bad_data;
    table->out_dump_info = no_text;
    table->out_dev_fw_version = no_text;
    table->out_dev_fw_tube = no_text;
    table->out_dev_type = no_text;
    table->out_dev_ff = no_text;
    table->out_dev_sn = no_text;
    table->out_dump_date = no_text;
    table->out_dump_time = no_text;
    table->out_dev_hw_info = no_text;
    table->out_dev_statc = no_text;
    table->out_dev_cal_tube = no_text;
    table->out_valid_bytes = no_number;
    table->out_dr_ov = no_event;
    table->out_d_alarm = no_event;
    table->out_dr_alarm = no_event;
    table->out_oob_pi = no_oob_pi;
    table->out_new_pi = count_new_pi;
    table->out_ts = no_ts;
    table->out_cds_changed = no_cds;
    table->out_pulses = no_pulses;
    table->out_dr = count_dr;
}

}  // namespace mvprot
