// The record formatters: one per slot of of_s, each laying out one report
// line in the CSV layout (report type 0) or the text layout (every other
// report type) and appending it to the output buffer.
#include "output.h"

namespace mvprot {

namespace {

bool csv_layout() { return sink().TmpOutReportType == 0; }

// Device information lines exist in the text layout only.
void info_line(const char* format, const char* value) {
    if (csv_layout()) return;
    AddToOutput(format_line(format, value));
}

void out_sw_version(const char* v) { info_line("%s\r\n", v); }

void out_bad_data(BD_E c, std::uint8_t s) {
    const auto kind = static_cast<unsigned>(c);
    const auto second = static_cast<unsigned>(s);
    AddToOutput(csv_layout() ? format_line(";;;;;data error %u,%u\r\n", kind, second)
                             : format_line("data error %u,%u\r\n", kind, second));
}

void out_dump_info(const char* i) { info_line("Dump info  : %s\r\n", i); }
void out_dev_fw_version(const char* v) { info_line("Device fw  : %s\r\n", v); }
void out_dev_fw_tube(const char* t) { info_line("Tube in fw : %s\r\n", t); }
void out_dev_type(const char* t) { info_line("Device type: %s\r\n", t); }
void out_dev_ff(const char* f) { info_line("Flags      : %s\r\n", f); }
void out_dev_sn(const char* sn) { info_line("Device S/N : %s\r\n", sn); }
void out_dump_date(const char* d) { info_line("Dump date  : %s\r\n", d); }
void out_dump_time(const char* t) { info_line("Dump time  : %s\r\n", t); }
void out_dev_hw_info(const char* v) { info_line("CPU/HW info: %s\r\n", v); }
void out_dev_statc(const char* v) { info_line("StatC      : %s\r\n", v); }
void out_dev_cal_tube(const char* t) { info_line("Tube in cal: %s\r\n", t); }

void out_valid_bytes(std::uint16_t v) {
    if (csv_layout()) return;
    AddToOutput(format_line("Valid bytes: %u\r\n", static_cast<unsigned>(v)));
}

void out_dr_ov() {
    AddToOutput(csv_layout() ? ";;;;;dH/dt overflowed\r\n" : "\t\t      dH/dt overflowed\r\n");
}

void out_d_alarm() {
    AddToOutput(csv_layout() ? ";;;;;H alarm fired\r\n" : "\t\t      H alarm fired\r\n");
}

void out_dr_alarm() {
    AddToOutput(csv_layout() ? ";;;;;dH/dt alarm fired\r\n" : "\t\t      dH/dt alarm fired\r\n");
}

void out_oob_pi(std::int64_t ts, std::uint32_t d) {
    // The line carries the end of the announced interval (added without
    // signed overflow, whatever the time).
    const char* when = tsc(static_cast<std::int64_t>(static_cast<std::uint64_t>(ts) + d));
    AddToOutput(csv_layout() ? format_line("%s;;;OOB protocol interval of %u sec\r\n", when, d)
                             : format_line("%s OOB protocol interval of %u sec\r\n", when, d));
}

void out_new_pi(std::uint32_t d) {
    if (csv_layout()) return;
    OutputSink& o = sink();
    if (d != 0) {
        AddToOutput(format_line("                      Protocol interval now %u sec\r\n", d));
        o.ncheckedInterval = static_cast<std::int32_t>(d);
    } else {
        AddToOutput("                      Protocol has been stopped\r\n");
        o.ncheckedInterval = 0;
    }
}

void out_ts(std::int64_t ts) {
    const char* when = tsc(ts);
    AddToOutput(csv_layout() ? format_line("%s;;;New timestamp\r\n", when)
                             : format_line("%s New timestamp\r\n", when));
}

void out_cds_changed(std::uint8_t cds) {
    const auto n = static_cast<unsigned>(cds);
    AddToOutput(csv_layout() ? format_line(";;;;;CDS changed: %u\r\n", n)
                             : format_line("\t\t      CDS changed: %u\r\n", n));
}

// The first half of a data row; out_dr adds the rate and the line end.
void out_pulses(std::int64_t ts, std::uint64_t p, std::uint32_t d) {
    const char* when = tsc(ts);
    const auto pulses = static_cast<unsigned long long>(p);
    AddToOutput(csv_layout() ? format_line("%s%llu;%u;", when, pulses, d)
                             : format_line("%s %7llu pulses in %7us", when, pulses, d));
}

void out_dr(float dr) {
    OutputSink& o = sink();
    if (dr < 0) {
        AddToOutput(csv_layout() ? "NaN;\r\n" : ", dH/dt = NaN\r\n");
        return;
    }
    const double rate = dr;
    AddToOutput(csv_layout() ? format_line("%f;\r\n", rate)
                             : format_line(", dH/dt = %11.6f uSv/h\r\n", rate));
    ++o.ncheckedRowCount;
}

}  // namespace

void fill_formatters(of_s* table) {
    table->out_sw_version = out_sw_version;
    table->out_bad_data = out_bad_data;
    table->out_dump_info = out_dump_info;
    table->out_dev_fw_version = out_dev_fw_version;
    table->out_dev_fw_tube = out_dev_fw_tube;
    table->out_dev_type = out_dev_type;
    table->out_dev_ff = out_dev_ff;
    table->out_dev_sn = out_dev_sn;
    table->out_dump_date = out_dump_date;
    table->out_dump_time = out_dump_time;
    table->out_dev_hw_info = out_dev_hw_info;
    table->out_dev_statc = out_dev_statc;
    table->out_dev_cal_tube = out_dev_cal_tube;
    table->out_valid_bytes = out_valid_bytes;
    table->out_dr_ov = out_dr_ov;
    table->out_d_alarm = out_d_alarm;
    table->out_dr_alarm = out_dr_alarm;
    table->out_oob_pi = out_oob_pi;
    table->out_new_pi = out_new_pi;
    table->out_ts = out_ts;
    table->out_cds_changed = out_cds_changed;
    table->out_pulses = out_pulses;
    table->out_dr = out_dr;
}

}  // namespace mvprot
