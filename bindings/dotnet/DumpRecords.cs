// The typed records of a dump for .NET hosts: the device information, every
// counting interval and every event, as values instead of report text.
//
//   DumpRecords r = DumpRecords.Read(dump);
//   foreach (DumpInterval i in r.Intervals)
//       if (i.HasRate) Use(i.End, i.Pulses, i.Rate);    // seconds since 1970, pulses, uSv/h
//   foreach (DumpEvent e in r.Events) Use(e.KindName, e.Timed, e.Time, e.Value);
//   if (r.Status != 0) Show(r.Message);
//
// The records hold what the text report shows, taken from the same decoder
// calls by libmvprot.so (mvprot_read_records): the same intervals, pulses and
// dose rates, the same events in the same order (of a download cut short
// they hold more: see ListingCut). Times count seconds since
// 1970-01-01 00:00:00 and hold the device's clock reading taken as UTC, as in
// the reports (DateTimeOffset.FromUnixTimeSeconds gives them as dates).
using System;
using System.Collections.Generic;
using System.Collections.ObjectModel;
using System.Runtime.ExceptionServices;
using System.Runtime.InteropServices;

namespace UnmanagedWrap
{
    /// <summary>Kinds of events; the numbers are those of the C interface (MVPROT_EVENT_*).</summary>
    public enum DumpEventKind : byte
    {
        /// <summary>The dose rate overflowed.</summary>
        Overflow = 0,
        /// <summary>The dose alarm fired.</summary>
        DoseAlarm = 1,
        /// <summary>The dose-rate alarm fired.</summary>
        DoseRateAlarm = 2,
        /// <summary>Value: the new protocol interval in seconds; 0: the protocol stopped.</summary>
        IntervalChange = 3,
        /// <summary>Value: the length in seconds of the next interval, which ends at Time.</summary>
        OutOfBand = 4,
        /// <summary>The device set a new timestamp: Time.</summary>
        Timestamp = 5,
        /// <summary>Value: the number of the calibration data set now active.</summary>
        CalibrationSet = 6,
        /// <summary>A value of the dump out of its range ("data error Value,Value2" in the report).</summary>
        DataError = 7,
    }

    /// <summary>One counting interval: Pulses counted in the Seconds before End.</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct DumpInterval
    {
        // The layout of mvprot_interval_record, filled by the marshaller.
#pragma warning disable 0649
        private long start;
        private long end;
        private ulong pulses;
        private uint seconds;
        private float rate;
#pragma warning restore 0649

        /// <summary>The time the interval began: End less Seconds.</summary>
        public long Start { get { return start; } }

        /// <summary>The time the reports show for the interval.</summary>
        public long End { get { return end; } }

        public ulong Pulses { get { return pulses; } }

        public uint Seconds { get { return seconds; } }

        /// <summary>Dose rate in uSv/h; negative (-1) where the decoder gave none.</summary>
        public float Rate { get { return rate; } }

        /// <summary>True when the interval has a dose rate: a rate of 0 or more that is finite.</summary>
        public bool HasRate { get { return rate >= 0 && !float.IsInfinity(rate); } }
    }

    /// <summary>
    /// One event. Events other than timestamps carry no time of their own in the protocol: they
    /// get the latest time the protocol had shown before them (the end of the interval before, a
    /// timestamp, or the end of an out-of-band interval), or none (Timed false, Time 0).
    /// </summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct DumpEvent
    {
        // The layout of mvprot_event_record, filled by the marshaller.
#pragma warning disable 0649
        private long time;
        private uint value;
        private uint intervalsBefore;
        private DumpEventKind kind;
        private byte value2;
        private byte timed;
#pragma warning restore 0649

        public DumpEventKind Kind { get { return kind; } }

        /// <summary>
        /// A stable lower-case name of the kind: "overflow", "dose_alarm", "dose_rate_alarm",
        /// "interval_change", "out_of_band", "timestamp", "calibration_set", "data_error".
        /// </summary>
        public string KindName { get { return DumpRecords.KindName(kind); } }

        /// <summary>True when Time holds the event's time; false when no time was known yet.</summary>
        public bool Timed { get { return timed != 0; } }

        public long Time { get { return time; } }

        /// <summary>See DumpEventKind; data errors: the kind of the value out of range (1 to 8).</summary>
        public uint Value { get { return value; } }

        /// <summary>Data errors: the report's second number; otherwise 0.</summary>
        public byte Value2 { get { return value2; } }

        /// <summary>How many intervals came before the event in the protocol.</summary>
        public uint IntervalsBefore { get { return intervalsBefore; } }
    }

    /// <summary>The records of one dump, read by <see cref="Read"/>.</summary>
    public sealed class DumpRecords
    {
        /// <summary>
        /// The status of the run, as PreCheckReport returns it: 0 decoded to the end, 1 the decoder
        /// stopped (the records hold what was decoded before), 2 more lines than the decoder holds,
        /// 3 a line too long (nothing decoded).
        /// </summary>
        public int Status { get; private set; }

        /// <summary>
        /// Null after status 0; else the decoder's message, whole (the report's last line
        /// "Error: ..." holds at most its first 118 characters), or the overflow text.
        /// </summary>
        public string Message { get; private set; }

        // The device information, each as the report shows it; null where the decoder never
        // reported it (it stopped before). Items the dump does not carry are "N/A".
        public string VersionLine { get; private set; }
        public string Firmware { get; private set; }
        /// <summary>The tube that the firmware version names.</summary>
        public string FirmwareTube { get; private set; }
        public string DeviceType { get; private set; }
        public string Flags { get; private set; }
        /// <summary>The serial number; of two in a dump, the later (the memory image's).</summary>
        public string SerialNumber { get; private set; }
        public string DumpDate { get; private set; }
        public string DumpTime { get; private set; }
        public string HardwareInfo { get; private set; }
        public string StatusSection { get; private set; }
        /// <summary>The tube that the calibration data name.</summary>
        public string CalibrationTube { get; private set; }
        /// <summary>The protocol bytes decoded; -1 where not reported.</summary>
        public int ValidBytes { get; private set; }

        /// <summary>
        /// True when the memory listing ended early at the end of the dump (its lines ran out, or
        /// its last line was cut): the records are those of the ValidBytes protocol bytes that
        /// arrived whole, every complete record and nothing past the last whole byte. Status is 1,
        /// Message what the report gives ("end of dump reached" or the cut line's "parse_prot:
        /// dumpline6: improper len: ..."), unless the events stop at a fault before the end of the
        /// bytes that arrived: then that fault.
        /// </summary>
        public bool ListingCut { get; private set; }

        /// <summary>The counting intervals in protocol order.</summary>
        public IReadOnlyList<DumpInterval> Intervals { get; private set; }

        /// <summary>The events in protocol order.</summary>
        public IReadOnlyList<DumpEvent> Events { get; private set; }

        private DumpRecords()
        {
        }

        /// <summary>
        /// Decodes a dump text (null is the empty dump) into its records. Nothing is thrown for a
        /// bad dump: its faults show in Status and Message. Texts cross in the same 8-bit code page
        /// as MyMVNativeWrapper's. Throws OutOfMemoryException when the library cannot set up the
        /// calling thread's state.
        /// </summary>
        public static DumpRecords Read(string rawDataString)
        {
            return NativeRecords.Read(NativeReport.ToAnsiz(rawDataString ?? string.Empty));
        }

        internal static string KindName(DumpEventKind kind)
        {
            switch (kind)
            {
                case DumpEventKind.Overflow: return "overflow";
                case DumpEventKind.DoseAlarm: return "dose_alarm";
                case DumpEventKind.DoseRateAlarm: return "dose_rate_alarm";
                case DumpEventKind.IntervalChange: return "interval_change";
                case DumpEventKind.OutOfBand: return "out_of_band";
                case DumpEventKind.Timestamp: return "timestamp";
                case DumpEventKind.CalibrationSet: return "calibration_set";
                case DumpEventKind.DataError: return "data_error";
            }
            return "unknown";
        }

        // The call of mvprot_read_records and its callbacks, which fill the records through the
        // context pointer.
        private static class NativeRecords
        {
            [StructLayout(LayoutKind.Sequential)]
            private struct DumpInfo
            {
                // The layout of mvprot_dump_info, filled by the marshaller.
#pragma warning disable 0649
                public int status;
                public IntPtr message;
                public IntPtr version_line;
                public IntPtr firmware;
                public IntPtr fw_tube;
                public IntPtr device_type;
                public IntPtr flags;
                public IntPtr serial;
                public IntPtr dump_date;
                public IntPtr dump_time;
                public IntPtr hw_info;
                public IntPtr status_section;
                public IntPtr cal_tube;
                public int valid_bytes;
                public uint interval_count;
                public uint event_count;
                public int listing_cut;
#pragma warning restore 0649
            }

            [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
            private delegate void RecordCallback(IntPtr record, IntPtr context);

            [DllImport("mvprot", CallingConvention = CallingConvention.Cdecl)]
            private static extern int mvprot_read_records(byte[] dump, RecordCallback onDumpInfo,
                                                          RecordCallback onInterval, RecordCallback onEvent,
                                                          IntPtr context);

            // Held for the assembly's lifetime, so that no delegate is collected while the library
            // holds its function pointer.
            private static readonly RecordCallback TheDumpInfoCallback = OnDumpInfo;
            private static readonly RecordCallback TheIntervalCallback = OnInterval;
            private static readonly RecordCallback TheEventCallback = OnEvent;

            // The records being filled by one call.
            private sealed class Filling
            {
                public DumpRecords records = new DumpRecords();
                public DumpInterval[] intervals = new DumpInterval[0];
                public DumpEvent[] events = new DumpEvent[0];
                public int nextInterval;
                public int nextEvent;
                // An exception in a callback (out of memory for a huge dump) must not unwind
                // through the library's frames: kept here, thrown once the library has returned.
                public ExceptionDispatchInfo failure;
            }

            internal static DumpRecords Read(byte[] dump)
            {
                var filling = new Filling();
                GCHandle handle = GCHandle.Alloc(filling);
                int status;
                try
                {
                    status = mvprot_read_records(dump, TheDumpInfoCallback, TheIntervalCallback, TheEventCallback,
                                                 GCHandle.ToIntPtr(handle));
                }
                finally
                {
                    handle.Free();
                }
                if (filling.failure != null) filling.failure.Throw();
                if (status < 0)
                {
                    // -2: the thread's state could not be allocated; -1 (a call from inside a
                    // callback of the library on its thread) cannot come from this assembly.
                    throw new OutOfMemoryException("libmvprot could not set up the records of this thread (status " +
                                                   status + ")");
                }
                DumpRecords r = filling.records;
                r.Intervals = new ReadOnlyCollection<DumpInterval>(filling.intervals);
                r.Events = new ReadOnlyCollection<DumpEvent>(filling.events);
                return r;
            }

            private static Filling Of(IntPtr context)
            {
                return (Filling)GCHandle.FromIntPtr(context).Target;
            }

            private static string Text(IntPtr p)
            {
                return p == IntPtr.Zero ? null : NativeReport.FromAnsiz(p);
            }

            private static void OnDumpInfo(IntPtr record, IntPtr context)
            {
                Filling f = Of(context);
                try
                {
                    var info = (DumpInfo)Marshal.PtrToStructure(record, typeof(DumpInfo));
                    DumpRecords r = f.records;
                    r.Status = info.status;
                    r.Message = Text(info.message);
                    r.VersionLine = Text(info.version_line);
                    r.Firmware = Text(info.firmware);
                    r.FirmwareTube = Text(info.fw_tube);
                    r.DeviceType = Text(info.device_type);
                    r.Flags = Text(info.flags);
                    r.SerialNumber = Text(info.serial);
                    r.DumpDate = Text(info.dump_date);
                    r.DumpTime = Text(info.dump_time);
                    r.HardwareInfo = Text(info.hw_info);
                    r.StatusSection = Text(info.status_section);
                    r.CalibrationTube = Text(info.cal_tube);
                    r.ValidBytes = info.valid_bytes;
                    r.ListingCut = info.listing_cut != 0;
                    f.intervals = new DumpInterval[info.interval_count];
                    f.events = new DumpEvent[info.event_count];
                }
                catch (Exception e)
                {
                    if (f.failure == null) f.failure = ExceptionDispatchInfo.Capture(e);
                }
            }

            private static void OnInterval(IntPtr record, IntPtr context)
            {
                Filling f = Of(context);
                if (f.failure != null || f.nextInterval >= f.intervals.Length) return;
                f.intervals[f.nextInterval++] = (DumpInterval)Marshal.PtrToStructure(record, typeof(DumpInterval));
            }

            private static void OnEvent(IntPtr record, IntPtr context)
            {
                Filling f = Of(context);
                if (f.failure != null || f.nextEvent >= f.events.Length) return;
                f.events[f.nextEvent++] = (DumpEvent)Marshal.PtrToStructure(record, typeof(DumpEvent));
            }
        }
    }
}
