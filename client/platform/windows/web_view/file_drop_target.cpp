#include "file_drop_target.h"

#include <shlobj.h>

#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "com_object.h"

namespace platform::webview2 {

namespace {

// The names of a file list: each ended by a NUL, the list by one more; none when the list
// runs past its end.
template <class Char>
std::vector<std::basic_string<Char>> listed_names(std::basic_string_view<Char> list) {
    std::vector<std::basic_string<Char>> names;
    for (;;) {
        const auto end = list.find(Char{});
        if (end == list.npos) return {};
        if (end == 0) return names;
        names.emplace_back(list.substr(0, end));
        list.remove_prefix(end + 1);
    }
}

std::wstring from_ansi(const std::string& name) {
    const int size = static_cast<int>(name.size());
    std::wstring converted(MultiByteToWideChar(CP_ACP, 0, name.data(), size, nullptr, 0), L'\0');
    MultiByteToWideChar(CP_ACP, 0, name.data(), size, converted.data(),
                        static_cast<int>(converted.size()));
    return converted;
}

// The paths of a DROPFILES block of `size` bytes. The block comes from the drag's source,
// another program: a list that does not fit in it gives none.
std::vector<std::filesystem::path> file_list(const BYTE* block, SIZE_T size) {
    DROPFILES header;
    if (size < sizeof header) return {};
    std::memcpy(&header, block, sizeof header);
    if (header.pFiles < sizeof header || header.pFiles > size) return {};
    const BYTE* list = block + header.pFiles;
    const SIZE_T bytes = size - header.pFiles;
    std::vector<std::filesystem::path> paths;
    if (header.fWide) {
        // Copied, since the list need not be aligned for its characters.
        std::wstring text(bytes / sizeof(wchar_t), L'\0');
        std::memcpy(text.data(), list, text.size() * sizeof(wchar_t));
        for (auto& name : listed_names(std::wstring_view(text)))
            paths.emplace_back(std::move(name));
    } else {
        for (const auto& name :
             listed_names(std::string_view(reinterpret_cast<const char*>(list), bytes)))
            paths.emplace_back(from_ansi(name));
    }
    return paths;
}

// The paths of a drag's file list (CF_HDROP); none for a drag of anything else, or of a list
// that is not whole.
std::vector<std::filesystem::path> dropped_paths(IDataObject* data) {
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (!data || FAILED(data->GetData(&format, &medium))) return {};
    std::vector<std::filesystem::path> paths;
    // The source may answer with another kind of medium than the one asked for.
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
        if (const auto* block = static_cast<const BYTE*>(GlobalLock(medium.hGlobal))) {
            paths = file_list(block, GlobalSize(medium.hGlobal));
            GlobalUnlock(medium.hGlobal);
        }
    }
    ReleaseStgMedium(&medium);
    return paths;
}

BOOL CALLBACK collect_own_child(HWND child, LPARAM windows) {
    DWORD process = 0;
    GetWindowThreadProcessId(child, &process);
    if (process == GetCurrentProcessId())
        reinterpret_cast<std::vector<HWND>*>(windows)->push_back(child);
    return TRUE;
}

}  // namespace

class FileDropTarget final : public ComObject<IDropTarget, IID_IDropTarget> {
  public:
    FileDropTarget(HWND window, FileDrops::Report report)
        : window_(window), report_(std::move(report)) {}

    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL point,
                                        DWORD* effect) override {
        auto paths = dropped_paths(data);
        carries_files_ = !paths.empty();
        if (carries_files_) report_(host_event::DragEnter{std::move(paths), position(point)});
        return answer(effect);
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL point, DWORD* effect) override {
        if (carries_files_) report_(host_event::DragOver{position(point)});
        return answer(effect);
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override {
        if (std::exchange(carries_files_, false)) report_(host_event::DragLeave{});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL point, DWORD* effect) override {
        auto paths = dropped_paths(data);
        carries_files_ = !paths.empty();
        if (carries_files_) report_(host_event::DragDrop{std::move(paths), position(point)});
        HRESULT answered = answer(effect);
        carries_files_ = false;
        return answered;
    }

  private:
    HRESULT answer(DWORD* effect) const {
        if (!effect) return E_INVALIDARG;
        *effect = carries_files_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
        return S_OK;
    }
    // OLE gives screen coordinates.
    DragPosition position(POINTL point) const {
        POINT client{point.x, point.y};
        ScreenToClient(window_, &client);
        return {static_cast<double>(client.x), static_cast<double>(client.y)};
    }

    HWND window_;
    FileDrops::Report report_;
    bool carries_files_ = false;  // whether the drag in progress holds files
};

FileDrops::FileDrops(HWND window, Report report)
    : target_(new FileDropTarget(window, std::move(report))) {
    std::vector<HWND> windows{window};
    EnumChildWindows(window, collect_own_child, reinterpret_cast<LPARAM>(&windows));
    for (HWND each : windows) {
        RevokeDragDrop(each);  // the browser's, where it has one
        if (SUCCEEDED(RegisterDragDrop(each, target_))) registered_.push_back(each);
    }
}

FileDrops::~FileDrops() {
    for (HWND each : registered_) {
        if (IsWindow(each)) RevokeDragDrop(each);
    }
    target_->Release();
}

}  // namespace platform::webview2
