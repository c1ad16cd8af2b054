// What Vexo.exe holds as a file: its exports, its imports, the icon, the
// version block and the manifest.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "check.h"
#include "program_run.h"
#include "suite_config.h"

namespace {

// Path of the built program beside the test executable; every case in this file inspects that file
// itself, not an installed copy.
std::wstring ProgramPath() { return BuildFolder() + L"\\Vexo.exe"; }

// Import names are compared after this, so a DLL spelled "KERNEL32.dll" in the import table
// matches "kernel32.dll".
std::string Lower(std::string text) {
  // The cast through unsigned char keeps bytes above 0x7F from reaching std::tolower as negative
  // values.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Reads the export and import tables of a 64-bit PE file.
class PeFile {
 public:
  // Reads the whole file into bytes_ and follows e_lfanew from the DOS header to the NT headers.
  // It throws when the file is shorter than a DOS header, when the NT headers would run past the
  // end, or when the signature or optional-header magic is not that of a PE32+ image. nt_ points
  // into bytes_, so bytes_ must stay unchanged afterwards.
  explicit PeFile(const std::wstring& path) {
    std::ifstream file(path.c_str(), std::ios::binary);
    bytes_.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (bytes_.size() < sizeof(IMAGE_DOS_HEADER)) {
      throw std::runtime_error("cannot read " + Utf8(path));
    }
    const auto* dos = At<IMAGE_DOS_HEADER>(0);
    // At checks that the whole IMAGE_NT_HEADERS64 lies inside the file before it is dereferenced.
    nt_ = At<IMAGE_NT_HEADERS64>(static_cast<size_t>(dos->e_lfanew));
    if (nt_->Signature != IMAGE_NT_SIGNATURE ||
        nt_->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
      throw std::runtime_error("not a 64-bit PE file");
    }
  }

  // An empty list means the file has no export directory. Each name is read by turning its RVA in
  // the AddressOfNames array into a file offset, so names come in table order.
  std::vector<std::string> ExportNames() const {
    std::vector<std::string> names;
    const IMAGE_DATA_DIRECTORY& directory = Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
    if (directory.VirtualAddress == 0) {
      return names;
    }
    const auto* exports = At<IMAGE_EXPORT_DIRECTORY>(Offset(directory.VirtualAddress));
    const auto* name_rvas = At<DWORD>(Offset(exports->AddressOfNames));
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
      names.push_back(String(name_rvas[i]));
    }
    // Entries exported by ordinal only count too.
    if (exports->NumberOfFunctions != exports->NumberOfNames) {
      // With 5 functions and 3 names this appends "<2 without a name>". That text can never equal
      // a real export, so an exact comparison of the list fails.
      names.push_back("<" + std::to_string(exports->NumberOfFunctions - exports->NumberOfNames) +
                      " without a name>");
    }
    return names;
  }

  // Walks the import descriptors until the terminating entry, recognised by a zero Name RVA, and
  // lower-cases each DLL name. Delay-loaded imports are not listed one by one; their presence only
  // adds a marker that matches no expected library.
  std::vector<std::string> ImportedLibraries() const {
    std::vector<std::string> libraries;
    const IMAGE_DATA_DIRECTORY& directory = Directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
    for (const auto* descriptor = At<IMAGE_IMPORT_DESCRIPTOR>(Offset(directory.VirtualAddress));
         descriptor->Name != 0; ++descriptor) {
      libraries.push_back(Lower(String(descriptor->Name)));
    }
    const IMAGE_DATA_DIRECTORY& delayed = Directory(IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT);
    if (delayed.VirtualAddress != 0) {
      libraries.push_back("<delay-loaded imports>");
    }
    return libraries;
  }

 private:
  // Every read of a PE structure goes through here, so a structure that would run past the end of
  // bytes_ throws instead of being read.
  template <typename T>
  const T* At(size_t offset) const {
    if (offset + sizeof(T) > bytes_.size()) {
      throw std::runtime_error("PE structure out of the file");
    }
    return reinterpret_cast<const T*>(bytes_.data() + offset);
  }

  const IMAGE_DATA_DIRECTORY& Directory(int index) const {
    return nt_->OptionalHeader.DataDirectory[index];
  }

  // Turns an RVA into a file offset by finding the section whose virtual range holds it, taking
  // the larger of VirtualSize and SizeOfRawData as the length. For example, a section at
  // VirtualAddress 0x2000 with PointerToRawData 0x800 maps RVA 0x2010 to offset 0x810. An RVA in
  // no section throws.
  size_t Offset(DWORD rva) const {
    const auto* section = IMAGE_FIRST_SECTION(nt_);
    for (WORD i = 0; i < nt_->FileHeader.NumberOfSections; ++i, ++section) {
      const DWORD size = std::max(section->Misc.VirtualSize, section->SizeOfRawData);
      if (rva >= section->VirtualAddress && rva < section->VirtualAddress + size) {
        return rva - section->VirtualAddress + section->PointerToRawData;
      }
    }
    throw std::runtime_error("address outside every section");
  }

  std::string String(DWORD rva) const {
    const size_t offset = Offset(rva);
    const char* start = bytes_.data() + offset;
    // strnlen is capped at the bytes left in the file, so a name with no terminator ends at the
    // end of the buffer.
    return std::string(start, strnlen(start, bytes_.size() - offset));
  }

  std::vector<char> bytes_;
  // Set once by the constructor and points into bytes_.
  const IMAGE_NT_HEADERS64* nt_ = nullptr;
};

// The program file mapped as data, for its resources.
class ResourceFile {
 public:
  // Loads the program as a data file, so none of its code runs while resources are looked up
  // through the handle. A failed load leaves module_ null; the icon case checks get() for this.
  ResourceFile()
      : module_(::LoadLibraryExW(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {}
  ~ResourceFile() {
    if (module_ != nullptr) {
      ::FreeLibrary(module_);
    }
  }
  HMODULE get() const { return module_; }

  // Gives the raw bytes of one resource, or an empty string when it is absent, so callers test the
  // size instead of handling a null pointer.
  std::string Resource(const wchar_t* type, const wchar_t* name) const {
    HRSRC found = ::FindResourceW(module_, name, type);
    if (found == nullptr) {
      return std::string();
    }
    const auto* data = static_cast<const char*>(::LockResource(::LoadResource(module_, found)));
    return std::string(data, ::SizeofResource(module_, found));
  }

 private:
  HMODULE module_;
};

// EnumResourceNamesW callback. The LONG_PTR carries the address of the caller's int, which is
// incremented once for each name; returning TRUE keeps the enumeration going.
BOOL CALLBACK CountName(HMODULE, LPCWSTR, LPWSTR, LONG_PTR count) {
  ++*reinterpret_cast<int*>(count);
  return TRUE;
}

// Stays 0 when the type has no resources or the enumeration fails.
int ResourceCount(HMODULE module, const wchar_t* type) {
  int count = 0;
  ::EnumResourceNamesW(module, type, CountName, reinterpret_cast<LONG_PTR>(&count));
  return count;
}

// Reads four bytes with the most significant first, as PNG stores integers; bytes 00 00 01 00 give
// 256. The caller must make sure offset+3 is inside the string.
uint32_t BigEndian32(const std::string& bytes, size_t offset) {
  return (uint32_t{static_cast<unsigned char>(bytes[offset])} << 24) |
         (uint32_t{static_cast<unsigned char>(bytes[offset + 1])} << 16) |
         (uint32_t{static_cast<unsigned char>(bytes[offset + 2])} << 8) |
         uint32_t{static_cast<unsigned char>(bytes[offset + 3])};
}

std::string VersionString(const std::vector<char>& block, const std::wstring& name) {
  wchar_t* value = nullptr;
  UINT length = 0;
  const std::wstring path = L"\\StringFileInfo\\040904e4\\" + name;
  if (!::VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) ||
      value == nullptr) {
    return "<none>";
  }
  return Utf8(std::wstring(value, wcsnlen(value, length)));
}

}  // namespace

TEST_CASE(program_exports_exactly_the_three_cloud_plugin_entries) {
  std::vector<std::string> exports = PeFile(ProgramPath()).ExportNames();
  // Sorting makes the comparison independent of the order in the export table.
  std::sort(exports.begin(), exports.end());
  CHECK_EQ(exports, (std::vector<std::string>{"CloudAuthPluginRegisterWithRegistrar",
                                              "CloudCorePluginRegisterWithRegistrar",
                                              "CloudStoragePluginRegisterWithRegistrar"}));
}

// Checks both directions: each own library must be imported, and each import must be either one of
// ours or a listed system library. The set drops duplicate imports.
TEST_CASE(program_imports_the_engine_and_nine_plugin_libraries_and_system_libraries_only) {
  const std::vector<std::string> imports = PeFile(ProgramPath()).ImportedLibraries();
  const std::set<std::string> imported(imports.begin(), imports.end());
  std::set<std::string> ours = {"ui_engine.dll"};
  for (const wchar_t* library : kPluginLibraries) {
    ours.insert(Lower(Utf8(library)));
  }
  // Nine plug-ins plus the engine; a repeated plug-in name, or one equal to ui_engine.dll, would
  // leave fewer than 10.
  CHECK_EQ(ours.size(), 10u);
  for (const std::string& library : ours) {
    check::Row row(library);
    CHECK(imported.count(library) == 1);
  }
  // Everything else comes with Windows; the mingw run-time is linked in.
  const std::set<std::string> system = {"kernel32.dll", "user32.dll", "advapi32.dll", "ole32.dll",
                                        "shell32.dll",  "dwmapi.dll", "msvcrt.dll",   "gdi32.dll"};
  for (const std::string& library : imported) {
    check::Row row(library);
    CHECK(ours.count(library) == 1 || system.count(library) == 1);
  }
}

// A group icon resource is a 6-byte header (reserved, type, count) followed by one 14-byte entry
// per image, so 7 images need 6 + 14 * 7 = 104 bytes. The early returns keep the reads below
// inside the data when a size check fails.
TEST_CASE(program_icon_group_101_holds_seven_square_32_bit_png_images) {
  ResourceFile file;
  CHECK(file.get() != nullptr);
  const std::string group = file.Resource(RT_GROUP_ICON, MAKEINTRESOURCEW(101));
  CHECK(group.size() >= 6);
  if (group.size() < 6) {
    return;
  }
  const auto* header = reinterpret_cast<const WORD*>(group.data());
  CHECK_EQ(header[0], 0);
  CHECK_EQ(header[1], 1);  // icons
  const WORD count = header[2];
  CHECK_EQ(count, 7);
  CHECK_EQ(group.size(), 6u + 14u * count);
  if (group.size() != 6u + 14u * count) {
    return;
  }
  std::vector<int> sizes;
  for (WORD i = 0; i < count; ++i) {
    const char* entry = group.data() + 6 + 14 * i;
    // An icon entry stores 256 as a width or height byte of 0.
    const int width =
        static_cast<unsigned char>(entry[0]) == 0 ? 256 : static_cast<unsigned char>(entry[0]);
    const int height =
        static_cast<unsigned char>(entry[1]) == 0 ? 256 : static_cast<unsigned char>(entry[1]);
    WORD bit_count = 0;
    DWORD bytes = 0;
    WORD id = 0;
    // memcpy because the fields sit at odd offsets inside each entry, which start at 6 + 14 * i.
    // Offsets 6, 8 and 12 hold the bit count, the image byte size and the RT_ICON id.
    std::memcpy(&bit_count, entry + 6, 2);
    std::memcpy(&bytes, entry + 8, 4);
    std::memcpy(&id, entry + 12, 2);
    check::Row row("icon " + std::to_string(width));
    sizes.push_back(width);
    CHECK_EQ(height, width);
    CHECK_EQ(bit_count, 32);

    // The image is a PNG of that size with 8-bit RGBA pixels.
    const std::string image = file.Resource(RT_ICON, MAKEINTRESOURCEW(id));
    // The byte size in the group entry must equal the size of the RT_ICON resource it names.
    CHECK_EQ(image.size(), static_cast<size_t>(bytes));
    // A PNG starts with an 8-byte signature, the first chunk's 4-byte length and its type at
    // offset 12. The IHDR data follows with width at 16, height at 20, bit depth at 24 and colour
    // type at 25, so more than 26 bytes are needed.
    CHECK(image.size() > 26 && image.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0 &&
          image.compare(12, 4, "IHDR") == 0);
    if (image.size() > 26) {
      CHECK_EQ(BigEndian32(image, 16), static_cast<uint32_t>(width));
      CHECK_EQ(BigEndian32(image, 20), static_cast<uint32_t>(height));
      CHECK_EQ(static_cast<int>(image[24]), 8);  // bits a channel
      CHECK_EQ(static_cast<int>(image[25]), 6);  // RGBA
    }
  }
  // Sorting ignores the order of entries in the group; two entries of the same size would still
  // fail the comparison.
  std::sort(sizes.begin(), sizes.end());
  CHECK(sizes == (std::vector<int>{16, 24, 32, 48, 64, 128, 256}));
}

TEST_CASE(program_version_block_names_the_app_and_version_2_2_6_53) {
  const std::wstring path = ProgramPath();
  DWORD unused = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &unused);
  CHECK(size > 0);
  if (size == 0) {
    return;
  }
  std::vector<char> block(size);
  CHECK(::GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  CHECK(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  if (fixed != nullptr) {
    // Each DWORD packs two 16-bit parts, high first: 0x00020002 is 2.2 and 0x00060035 is 6.53
    // (0x35 = 53), matching 2.2.6+53.
    CHECK_EQ(fixed->dwFileVersionMS, 0x00020002ul);
    CHECK_EQ(fixed->dwFileVersionLS, 0x00060035ul);
    CHECK_EQ(fixed->dwProductVersionMS, 0x00020002ul);
    CHECK_EQ(fixed->dwProductVersionLS, 0x00060035ul);
    CHECK_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  }

  WORD* translation = nullptr;
  CHECK(::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                         reinterpret_cast<void**>(&translation), &length));
  // For this binary value, length is in bytes, so 4 guarantees the two WORDs read below.
  if (translation != nullptr && length >= 4) {
    CHECK_EQ(translation[0], 0x0409);  // U.S. English
    CHECK_EQ(translation[1], 1252);
  }

  const std::pair<const wchar_t*, std::string> strings[] = {
      {L"FileVersion", "2.2.6+53"},
      {L"ProductVersion", "2.2.6+53"},
      {L"FileDescription", "VEXO - Case Vault"},
      {L"ProductName", "VEXO - Case Vault"},
      {L"InternalName", "Vexo"},
      {L"OriginalFilename", "Vexo.exe"},
      // Settings of the build.
      {L"CompanyName", kCompanyName},
      {L"LegalCopyright", kLegalCopyright},
  };
  for (const auto& [name, expected] : strings) {
    check::Row row(Utf8(name));
    CHECK_EQ(VersionString(block, name), expected);
  }
}

// Requires exactly one manifest resource, read as ID 1. Each fragment is found by plain substring
// search, so a change in spacing or attribute order inside a tag fails the case.
TEST_CASE(program_manifest_asks_for_invoker_level_per_monitor_v2_and_windows_7_to_10) {
  ResourceFile file;
  CHECK_EQ(ResourceCount(file.get(), RT_MANIFEST), 1);
  const std::string manifest = file.Resource(RT_MANIFEST, MAKEINTRESOURCEW(1));
  const char* required[] = {
      "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>",
      ">PerMonitorV2</dpiAwareness>",
      "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // Windows 10
      "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // Windows 8.1
      "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // Windows 8
      "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // Windows 7
  };
  for (const char* text : required) {
    check::Row row(text);
    CHECK(manifest.find(text) != std::string::npos);
  }
}
