#include "MyMVNativeWrapper.h"

#include <memory>

#include "../run/Unmanaged.h"
#include "../util/thread_exit.h"

namespace UnmanagedWrap {

// This thread's result string, made on its first use and freed when the
// thread ends (util/thread_exit.h); the reference to it is all the
// thread-local variable holds.
thread_local std::string& MyMVNativeWrapper::MyStrBuffer =
    mvprot::this_threads<std::string>([] { return std::make_unique<std::string>(); });

std::int32_t RowCallback(const char* cRowText) {
    MyMVNativeWrapper::MyStrBuffer.append(cRowText);
    return 0;
}

MyMVNativeWrapper::MyMVNativeWrapper() : initVal(20.0) { MyStrBuffer.clear(); }

std::int32_t MyMVNativeWrapper::AddOne(std::int32_t a) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + 1u);
}

std::string MyMVNativeWrapper::ParseReport(const std::string& rawDataString, bool AsFormatedText) {
    checkedRowCount = 0;
    checkedInterval = 0;
    MyStrBuffer.clear();
    // The run reads the dump up to its first zero byte, like any 8-bit text.
    mvprot::Unmanaged run;
    run.NativeParseReport(rawDataString.c_str(), RowCallback,
                          AsFormatedText ? mvprot::kReportText : mvprot::kReportCsv);
    return MyStrBuffer;
}

std::int32_t MyMVNativeWrapper::PreCheckReport(const std::string& rawDataString) {
    checkedRowCount = 0;
    checkedInterval = 0;
    MyStrBuffer.clear();
    mvprot::Unmanaged run;
    const std::int32_t status = run.NativeParseReport(rawDataString.c_str(), RowCallback, mvprot::kReportPreCheck);
    checkedRowCount = run.GetumRowCount();
    checkedInterval = run.GetumInterval();
    return status;
}

std::int32_t MyMVNativeWrapper::GetRowCount() { return checkedRowCount; }
std::int32_t MyMVNativeWrapper::GetInterval() { return checkedInterval; }

}  // namespace UnmanagedWrap
