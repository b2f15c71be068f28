#include "MyMVNativeWrapper.h"

#include <new>

#include "../run/Unmanaged.h"
#include "../util/thread_exit.h"

namespace UnmanagedWrap {

namespace {
// This thread's result string, made on its first use and freed when the
// thread ends (util/thread_exit.h); the reference to it is all the
// thread-local variable holds.
std::string& this_threads_string() {
    auto* const s = new std::string;
    const auto release = [](void* block, bool) { delete static_cast<std::string*>(block); };
    if (!mvprot::release_at_thread_exit(s, release)) {
        delete s;
        throw std::bad_alloc();
    }
    return *s;
}
}  // namespace

thread_local std::string& MyMVNativeWrapper::MyStrBuffer = this_threads_string();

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
