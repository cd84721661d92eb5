#include "desktop/trash.h"

#include <atomic>

#include "desktop/com_win.h"
#include "desktop/winapi_win.h"
#include "platform/os_error.h"

namespace {

// CLSID_FileOperation, IID_IFileOperation, IID_IShellItem and
// IID_IFileOperationProgressSink.
constexpr GUID kClsidFileOperation{0x3AD05575, 0x8857, 0x4850, {0x92, 0x77, 0x11, 0xB8, 0x5B, 0xDB, 0x8E, 0x09}};
constexpr GUID kIidFileOperation{0x947AAB5F, 0x0A5C, 0x4C13, {0xB4, 0xD6, 0x4B, 0xF7, 0x83, 0x6F, 0xC9, 0xF8}};
constexpr GUID kIidShellItem{0x43826D1E, 0xE718, 0x42EE, {0xBC, 0x55, 0xA1, 0xE2, 0x61, 0xC3, 0x7B, 0xFE}};
constexpr GUID kIidProgressSink{0x04B0F1A7, 0x9490, 0x44BC, {0x96, 0xE1, 0x42, 0x23, 0xA5, 0xD4, 0x1B, 0xF9}};
constexpr GUID kIidUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Watches the one deletion: the shell says beforehand whether the item
// will go to the recycle bin, and an item it would destroy outright (no
// recycle bin on its drive, or one too small for it) is stopped there.
// Lives on the caller's stack for the one operation.
class RecycleOnly final : public IFileOperationProgressSink {
 public:
  bool refusedDestroy = false;
  HRESULT outcome = S_OK;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualGUID(iid, kIidUnknown) || IsEqualGUID(iid, kIidProgressSink)) {
      *out = static_cast<IFileOperationProgressSink*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs_; }

  HRESULT STDMETHODCALLTYPE PreDeleteItem(DWORD flags, IShellItem*) override {
    if (flags & TSF_DELETE_RECYCLE_IF_POSSIBLE) return S_OK;
    refusedDestroy = true;
    return E_ABORT;
  }
  HRESULT STDMETHODCALLTYPE PostDeleteItem(DWORD, IShellItem*, HRESULT result, IShellItem*) override {
    outcome = result;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE StartOperations() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE FinishOperations(HRESULT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PreRenameItem(DWORD, IShellItem*, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PostRenameItem(DWORD, IShellItem*, LPCWSTR, HRESULT, IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PreMoveItem(DWORD, IShellItem*, IShellItem*, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PostMoveItem(DWORD, IShellItem*, IShellItem*, LPCWSTR, HRESULT, IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PreCopyItem(DWORD, IShellItem*, IShellItem*, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PostCopyItem(DWORD, IShellItem*, IShellItem*, LPCWSTR, HRESULT, IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PreNewItem(DWORD, IShellItem*, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PostNewItem(DWORD, IShellItem*, LPCWSTR, LPCWSTR, DWORD, HRESULT, IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE UpdateProgress(UINT, UINT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ResetTimer() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PauseTimer() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ResumeTimer() override { return S_OK; }

 private:
  std::atomic<ULONG> refs_{1};
};

FileStatus failure(const std::string& what, HRESULT result) {
  return FileStatus::failure(what + " (" + errorReason(static_cast<int>(result)) + ")");
}

}  // namespace

FileStatus moveToTrash(const std::string& path) {
  const U16 wide = u16(path);
  if (!wide.get()) return FileStatus::failure("not a path");
  const ComApartment apartment;
  ComRef item;
  if (HRESULT made = SHCreateItemFromParsingNameEntry()(wide.get(), nullptr, kIidShellItem, item.out()); made != S_OK)
    return failure("cannot find " + path, made);
  ComRef operation;
  if (HRESULT made = CoCreateInstanceEntry()(kClsidFileOperation, nullptr, CLSCTX_ALL, kIidFileOperation,
                                             operation.out());
      made != S_OK)
    return failure("the shell's file operations are unavailable", made);
  auto* op = static_cast<IFileOperation*>(operation.get());
  RecycleOnly sink;
  // FOF_ALLOWUNDO asks for the recycle bin where FOFX_RECYCLEONDELETE is
  // unknown (before Windows 8); the others keep the shell from asking or
  // showing anything: the page has asked already and says each outcome.
  HRESULT result = op->SetOperationFlags(FOF_ALLOWUNDO | FOFX_RECYCLEONDELETE | FOF_NOCONFIRMATION | FOF_SILENT |
                                         FOF_NOERRORUI | FOF_NOCONFIRMMKDIR);
  if (result == S_OK) result = op->DeleteItem(static_cast<IShellItem*>(item.get()), &sink);
  if (result == S_OK) result = op->PerformOperations();
  BOOL aborted = FALSE;
  op->GetAnyOperationsAborted(&aborted);
  if (sink.refusedDestroy)
    return FileStatus::failure("the drive that holds " + path + " has no recycle bin for it; it was left in place");
  if (result != S_OK) return failure("cannot move " + path + " to the recycle bin", result);
  if (aborted) return FileStatus::failure("moving " + path + " to the recycle bin was stopped");
  if (sink.outcome != S_OK) return failure("cannot move " + path + " to the recycle bin", sink.outcome);
  return FileStatus::success();
}
