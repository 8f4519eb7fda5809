// The named RCDATA resources of a PE file, read from its bytes.
#include "rules/pe_resource.h"

#include <string.h>

const char ReleaseKeyResource[] = "RELEASEKEY";

namespace {

const uint32_t RcdataType = 10;         // RT_RCDATA
const uint32_t HighBit = 0x80000000u;   // an entry's name is a string; its data a directory
const size_t MaxSections = 96;          // the most a PE file may have
const size_t MaxEntries = 512;          // of one resource directory
const size_t MaxNameUnits = 256;        // of a resource name, in UTF-16 units

uint16_t Get16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t Get32(const unsigned char* p)
{
    return Get16(p) | static_cast<uint32_t>(Get16(p + 2)) << 16;
}

struct Section {
    uint32_t address;   // its RVA
    uint32_t size;      // the bytes of the file mapped there
    uint32_t offset;    // in the file
};

class PeImage {
public:
    PeImage(const ReadAt& read, uint64_t fileSize) : read(read), fileSize(fileSize) {}

    // Reads the headers and the section table. Returns 0, or 1 when malformed.
    int ReadHeaders();

    // Reads size bytes of the resource directory at offset (from its start).
    // Returns true when they lie in it and were read.
    bool ReadDirectoryBytes(uint32_t offset, void* data, size_t size)
    {
        return offset <= resourceSize && size <= resourceSize - offset && ReadMapped(resourceRva + offset, data, size);
    }

    // Reads size bytes at rva, which must lie in one section's bytes of the
    // file. Returns true when they were read.
    bool ReadMapped(uint32_t rva, void* data, size_t size)
    {
        for (const Section& s : sections)
            if (rva >= s.address && rva - s.address < s.size && size <= s.size - (rva - s.address))
                return ReadFileBytes(static_cast<uint64_t>(s.offset) + (rva - s.address), data, size);
        return false;
    }

    bool HasResources() const { return resourceRva != 0; }

private:
    bool ReadFileBytes(uint64_t offset, void* data, size_t size)
    {
        return offset <= fileSize && size <= fileSize - offset && (size == 0 || read(offset, data, size));
    }

    const ReadAt& read;
    const uint64_t fileSize;
    std::vector<Section> sections;
    uint32_t resourceRva = 0;
    uint32_t resourceSize = 0;
};

int PeImage::ReadHeaders()
{
    unsigned char dos[64], file[24], optional[240];
    if (!ReadFileBytes(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z')
        return 1;
    const uint32_t pe = Get32(dos + 0x3C);
    if (!ReadFileBytes(pe, file, sizeof file) || memcmp(file, "PE\0\0", 4) != 0)
        return 1;
    const size_t count = Get16(file + 6), optionalSize = Get16(file + 20);
    // The data directories: after 96 bytes of a PE32 header, 112 of a PE32+.
    const size_t directories = optionalSize >= 2 && ReadFileBytes(pe + 24, optional, 2) && Get16(optional) == 0x20B
                                   ? 112 : 96;
    const size_t wanted = directories + 3 * 8;   // up to the resource directory's entry
    if (count > MaxSections || optionalSize < wanted || !ReadFileBytes(pe + 24, optional, wanted) ||
        (Get16(optional) != 0x10B && Get16(optional) != 0x20B) || Get32(optional + directories - 4) < 3)
        return 1;
    resourceRva = Get32(optional + directories + 16);
    resourceSize = Get32(optional + directories + 20);
    std::vector<unsigned char> table(count * 40);
    if (!ReadFileBytes(pe + 24 + optionalSize, table.data(), table.size()))
        return 1;
    for (size_t i = 0; i < count; i++) {
        const unsigned char* s = &table[i * 40];
        uint32_t virtualSize = Get32(s + 8), rawSize = Get32(s + 16);
        // Bytes past the virtual size are not mapped, those past the raw size not in the file.
        sections.push_back(Section{Get32(s + 12), virtualSize != 0 && virtualSize < rawSize ? virtualSize : rawSize,
                                   Get32(s + 20)});
    }
    return 0;
}

struct Entry {
    uint32_t name;   // an id, or with HighBit the offset of its name
    uint32_t data;   // with HighBit the offset of a directory, else of a data entry
};

// Reads the entries of the resource directory at offset. Returns true when it is well formed.
bool ReadEntries(PeImage& image, uint32_t offset, std::vector<Entry>* entries)
{
    unsigned char head[16];
    if (!image.ReadDirectoryBytes(offset, head, sizeof head))
        return false;
    const size_t count = static_cast<size_t>(Get16(head + 12)) + Get16(head + 14);
    std::vector<unsigned char> bytes(count * 8);
    if (count > MaxEntries || !image.ReadDirectoryBytes(offset + 16, bytes.data(), bytes.size()))
        return false;
    entries->clear();
    for (size_t i = 0; i < count; i++)
        entries->push_back(Entry{Get32(&bytes[i * 8]), Get32(&bytes[i * 8 + 4])});
    return true;
}

// Returns the ASCII upper case of c.
unsigned Upper(unsigned c)
{
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

// Tells whether the name of entry is name, in any letter case. Returns 0
// when it is, 1 when it isn't, 2 when it can't be read.
int NameIs(PeImage& image, const Entry& entry, const std::string& name)
{
    if (!(entry.name & HighBit))
        return 1;
    const uint32_t at = entry.name & ~HighBit;
    unsigned char length[2];
    if (!image.ReadDirectoryBytes(at, length, 2) || Get16(length) > MaxNameUnits)
        return 2;
    std::vector<unsigned char> units(Get16(length) * 2u);
    if (!image.ReadDirectoryBytes(at + 2, units.data(), units.size()))
        return 2;
    if (units.size() != name.size() * 2)
        return 1;
    for (size_t i = 0; i < name.size(); i++)
        if (Upper(Get16(&units[i * 2])) != Upper(static_cast<unsigned char>(name[i])))
            return 1;
    return 0;
}

// Adds the data of every language below the directory of a name, at offset, to
// found. Returns true when all were read within their bounds.
bool ReadLanguages(PeImage& image, uint32_t offset, std::vector<std::string>* found)
{
    std::vector<Entry> languages;
    if (!ReadEntries(image, offset, &languages))
        return false;
    for (const Entry& language : languages) {
        unsigned char data[16];
        if ((language.data & HighBit) || found->size() == MaxRcdataCount ||
            !image.ReadDirectoryBytes(language.data, data, sizeof data) || Get32(data + 4) > MaxRcdataBytes)
            return false;
        std::string bytes(Get32(data + 4), '\0');
        if (!bytes.empty() && !image.ReadMapped(Get32(data), &bytes[0], bytes.size()))
            return false;
        found->push_back(bytes);
    }
    return true;
}

}  // namespace

int ReadNamedRcdata(const ReadAt& read, uint64_t fileSize, const std::string& name, std::vector<std::string>* found)
{
    found->clear();
    PeImage image(read, fileSize);
    std::vector<Entry> types, names;
    if (image.ReadHeaders() != 0)
        return PeMalformed;
    if (!image.HasResources())
        return PeResourcesRead;
    if (!ReadEntries(image, 0, &types))
        return PeMalformed;
    bool seen = false;   // a type twice is malformed: Windows would find one of them
    for (const Entry& type : types) {
        if (type.name != RcdataType)
            continue;
        if (seen || !(type.data & HighBit) || !ReadEntries(image, type.data & ~HighBit, &names))
            return PeMalformed;
        seen = true;
        for (const Entry& entry : names) {
            int named = NameIs(image, entry, name);
            if (named == 2 || (named == 0 && (!(entry.data & HighBit) ||
                                              !ReadLanguages(image, entry.data & ~HighBit, found))))
                return PeMalformed;
        }
    }
    return PeResourcesRead;
}

int ReadNamedRcdata(const std::string& file, const std::string& name, std::vector<std::string>* found)
{
    ReadAt read = [&file](uint64_t offset, void* data, size_t size) {
        memcpy(data, file.data() + offset, size);   // ReadNamedRcdata keeps within fileSize
        return true;
    };
    return ReadNamedRcdata(read, file.size(), name, found);
}
