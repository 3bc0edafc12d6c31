#!/usr/bin/env python3
"""What Windows shows in setup.exe's properties, read from the built file itself: a 32-bit GUI
program for i386 whose version resource names the product "ZEQ-Software Setup" in the version of the tree, its maker and
a Portuguese description; an icon in three sizes; and the manifest Windows reads before it starts
the program (administrator rights, Common Controls 6, per-monitor dpi awareness, Windows 7 to 11).

The reader below follows the PE format's resource directory; it needs nothing but Python.
"""
import struct
import sys
import xml.etree.ElementTree as ElementTree
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))

from zeq_release import tree_version  # noqa: E402
from zeq_wine import TestFailure, check, log, skipped_status, windows_build_dir  # noqa: E402

VERSION = tree_version()
VERSION_NUMBER = (int(VERSION[0]), int(VERSION[2:]), 0, 0)

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
IMAGE_FILE_MACHINE_I386 = 0x14C
PE32_MAGIC = 0x10B
IMAGE_SUBSYSTEM_WINDOWS_GUI = 2
XP_VERSION = (5, 1)
RESOURCE_DIRECTORY = 2  # index of the resource table among the data directories


class PeFile:
    def __init__(self, data):
        self.data = data
        check(data[:2] == b"MZ", "not an MZ executable")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        check(data[pe:pe + 4] == b"PE\0\0", "no PE signature")
        self.machine, sections, _, _, _, optional_size, self.characteristics = struct.unpack_from(
            "<HHIIIHH", data, pe + 4)
        optional = pe + 24
        self.magic = struct.unpack_from("<H", data, optional)[0]
        check(self.magic == PE32_MAGIC, f"the optional header's magic is {self.magic:#x}, not PE32")
        self.subsystem = struct.unpack_from("<H", data, optional + 68)[0]
        self.os_version = struct.unpack_from("<HH", data, optional + 40)
        self.subsystem_version = struct.unpack_from("<HH", data, optional + 48)
        directories = struct.unpack_from("<I", data, optional + 92)[0]
        check(directories > RESOURCE_DIRECTORY, "no resource directory")
        self.resource_rva, self.resource_size = struct.unpack_from("<II", data, optional + 96 + 8 * RESOURCE_DIRECTORY)
        self.sections = []
        table = optional + optional_size
        for index in range(sections):
            name, virtual_size, rva, raw_size, raw_offset = struct.unpack_from("<8sIIII", data, table + 40 * index)
            self.sections.append((name.rstrip(b"\0").decode(errors="replace"), rva, max(virtual_size, raw_size),
                                  raw_offset, raw_size))

    def offset_of(self, rva):
        for _, start, size, raw_offset, raw_size in self.sections:
            if start <= rva < start + size:
                check(rva - start < raw_size, f"RVA {rva:#x} lies in a section's uninitialised part")
                return raw_offset + rva - start
        raise TestFailure(f"RVA {rva:#x} is in no section")

    def resources(self):
        """{(type, name, language): bytes}; names and types are numbers or strings."""
        check(self.resource_rva != 0, "setup.exe has no resources")
        base = self.offset_of(self.resource_rva)
        found = {}

        def name_of(entry_name):
            if entry_name & 0x80000000:
                at = base + (entry_name & 0x7FFFFFFF)
                length = struct.unpack_from("<H", self.data, at)[0]
                return self.data[at + 2:at + 2 + 2 * length].decode("utf-16-le")
            return entry_name

        def walk(at, path):
            named, numbered = struct.unpack_from("<HH", self.data, at + 12)
            for index in range(named + numbered):
                entry_name, target = struct.unpack_from("<II", self.data, at + 16 + 8 * index)
                key = path + (name_of(entry_name),)
                if target & 0x80000000:
                    check(len(key) < 3, "the resource tree is deeper than type, name and language")
                    walk(base + (target & 0x7FFFFFFF), key)
                else:
                    check(len(key) == 3, f"resource data at level {len(key)}")
                    rva, size = struct.unpack_from("<II", self.data, base + target)
                    start = self.offset_of(rva)
                    found[key] = self.data[start:start + size]

        walk(base, ())
        return found


def resource(resources, kind, name=None):
    """The data of the resource of that type (and name), in whatever language it is."""
    matches = [data for (t, n, _), data in resources.items() if t == kind and (name is None or n == name)]
    check(len(matches) == 1, f"{len(matches)} resources of type {kind} named {name}")
    return matches[0]


# -- the version resource ------------------------------------------------------------------------

def version_node(data, at=0):
    """One node of VS_VERSIONINFO: (key, value bytes, value type, children), and where it ends."""
    length, value_length, value_type = struct.unpack_from("<HHH", data, at)
    end = at + length
    key_end = at + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[at + 6:key_end].decode("utf-16-le")
    cursor = (key_end + 2 + 3) & ~3
    value_bytes = value_length * 2 if value_type == 1 else value_length
    value = data[cursor:cursor + value_bytes]
    cursor = (cursor + value_bytes + 3) & ~3
    children = []
    while cursor < end:
        child, cursor = version_node(data, cursor)
        children.append(child)
        cursor = (cursor + 3) & ~3
    return (key, value, value_type, children), end


def check_version(data):
    (key, fixed, _, children), _ = version_node(data)
    check(key == "VS_VERSION_INFO", f"the version resource's key is {key!r}")
    check(len(fixed) == 52, f"VS_FIXEDFILEINFO has {len(fixed)} bytes")
    signature, _, file_ms, file_ls, product_ms, product_ls, _, _, file_os, file_type = struct.unpack_from(
        "<10I", fixed)
    check(signature == 0xFEEF04BD, f"VS_FIXEDFILEINFO's signature is {signature:#x}")
    versions = {"file": (file_ms >> 16, file_ms & 0xFFFF, file_ls >> 16, file_ls & 0xFFFF),
                "product": (product_ms >> 16, product_ms & 0xFFFF, product_ls >> 16, product_ls & 0xFFFF)}
    for what, number in versions.items():
        check(number == VERSION_NUMBER, f"the {what} version is {'.'.join(map(str, number))}, not {VERSION}")
    check(file_os == 0x40004, f"the file's system is {file_os:#x}, not Windows NT, 32-bit")
    check(file_type == 1, f"the file's type is {file_type}, not an application")

    by_key = {child[0]: child for child in children}
    check(set(by_key) == {"StringFileInfo", "VarFileInfo"}, f"the version resource holds {sorted(by_key)}")
    tables = by_key["StringFileInfo"][3]
    check([t[0] for t in tables] == ["081604B0"],
          f"the string tables are {[t[0] for t in tables]}, not one in Portuguese (Portugal), Unicode")
    strings = {name: value.decode("utf-16-le").rstrip("\0") for name, value, _, _ in tables[0][3]}
    expected = {
        "CompanyName": "ZEQ-Software",
        "FileDescription": "Instalação ZEQ-Software",
        "FileVersion": VERSION,
        "InternalName": "setup",
        "OriginalFilename": "setup.exe",
        "ProductName": "ZEQ-Software Setup",
        "ProductVersion": VERSION,
    }
    check(strings == expected, f"the version strings are {strings}, expected {expected}")
    translations = by_key["VarFileInfo"][3]
    check([(t[0], t[1]) for t in translations] == [("Translation", struct.pack("<HH", 0x0816, 1200))],
          f"the translation is {[(t[0], t[1].hex()) for t in translations]}, not Portuguese (Portugal), Unicode")
    return strings


# -- the icon ------------------------------------------------------------------------------------

def check_icon(resources):
    groups = sorted((name, data) for (kind, name, _), data in resources.items() if kind == RT_GROUP_ICON)
    check(groups, "setup.exe carries no icon")
    check(groups[0][0] == 1, f"the icon Windows shows is the group named {groups[0][0]}, not 1")
    data = groups[0][1]
    reserved, kind, count = struct.unpack_from("<HHH", data)
    check((reserved, kind) == (0, 1), f"the icon group's header is {reserved}, {kind}")
    check(len(data) == 6 + 14 * count, f"the icon group holds {len(data)} bytes for {count} images")
    sizes = []
    for index in range(count):
        width, height, _, _, planes, bits, size, image_id = struct.unpack_from("<BBBBHHIH", data, 6 + 14 * index)
        image = resource(resources, RT_ICON, image_id)
        check(len(image) == size, f"icon image {image_id} has {len(image)} bytes, its entry says {size}")
        header_size, image_width, image_height, _, image_bits = struct.unpack_from("<IiiHH", image)
        check(header_size == 40 and image_width == width and image_height == 2 * height and image_bits == bits == 32
              and planes == 1, f"icon image {image_id} is not a {width}x{height} 32-bit bitmap")
        alpha = image[40 + 3:40 + 4 * width * height:4]
        check(any(alpha) and not all(a == 255 for a in alpha), f"icon image {image_id} has no transparency")
        sizes.append(width)
    check(sorted(sizes) == [16, 32, 48], f"the icon comes in the sizes {sizes}, not 16, 32 and 48")
    return sizes


# -- the manifest --------------------------------------------------------------------------------

ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"
SETTINGS_2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"
SUPPORTED_OS = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}": "Windows Vista",
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "Windows 7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "Windows 8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "Windows 8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "Windows 10 and 11",
}


def check_manifest(data):
    check(not data.startswith(b"\xef\xbb\xbf") or data[3:4] == b"<", "the manifest is not XML")
    root = ElementTree.fromstring(data)
    check(root.tag == f"{ASM_V1}assembly" and root.get("manifestVersion") == "1.0",
          f"the manifest's root is {root.tag} {root.attrib}")
    identity = root.find(f"{ASM_V1}assemblyIdentity")
    check(identity is not None and identity.get("processorArchitecture") == "x86"
          and identity.get("version") == ".".join(map(str, VERSION_NUMBER)) and identity.get("type") == "win32",
          f"the manifest's own identity is {identity.attrib if identity is not None else None}")

    levels = root.findall(f"{ASM_V3}trustInfo/{ASM_V3}security/{ASM_V3}requestedPrivileges/"
                          f"{ASM_V3}requestedExecutionLevel")
    check([(e.get("level"), e.get("uiAccess")) for e in levels] == [("requireAdministrator", "false")],
          f"the execution level is {[e.attrib for e in levels]}")

    dependencies = [e.attrib for e in root.findall(f"{ASM_V1}dependency/{ASM_V1}dependentAssembly/"
                                                   f"{ASM_V1}assemblyIdentity")]
    controls = {"type": "win32", "name": "Microsoft.Windows.Common-Controls", "version": "6.0.0.0",
                "processorArchitecture": "x86", "publicKeyToken": "6595b64144ccf1df", "language": "*"}
    check(dependencies == [controls], f"the manifest depends on {dependencies}, not only Common Controls 6")

    settings = root.find(f"{ASM_V3}application/{ASM_V3}windowsSettings")
    check(settings is not None, "the manifest has no windowsSettings")
    aware = settings.find(f"{SETTINGS_2005}dpiAware")
    awareness = settings.find(f"{SETTINGS_2016}dpiAwareness")
    check(aware is not None and aware.text.strip().lower() == "true/pm",
          f"dpiAware is {aware.text if aware is not None else None!r}, not true/pm (per monitor on Windows 8.1)")
    check(awareness is not None and awareness.text.replace(" ", "").split(",")[0] == "PerMonitorV2",
          f"dpiAwareness is {awareness.text if awareness is not None else None!r}, not PerMonitorV2 first")

    systems = [e.get("Id").lower() for e in root.findall(f"{COMPATIBILITY}compatibility/{COMPATIBILITY}application/"
                                                         f"{COMPATIBILITY}supportedOS")]
    check(sorted(systems) == sorted(SUPPORTED_OS), f"supportedOS lists {systems}, expected {list(SUPPORTED_OS)}")
    return [SUPPORTED_OS[s] for s in systems]


def main():
    exe = windows_build_dir() / "setup.exe"
    if not exe.is_file():
        log(f"exe_resources: skipped: {exe} is not built")
        return skipped_status()
    try:
        image = PeFile(exe.read_bytes())
        check(image.machine == IMAGE_FILE_MACHINE_I386, f"setup.exe is built for machine {image.machine:#x}, not i386")
        check(image.subsystem == IMAGE_SUBSYSTEM_WINDOWS_GUI, f"setup.exe's subsystem is {image.subsystem}, not GUI")
        check(image.characteristics & 0x0002, "setup.exe is not marked executable")
        # Windows XP's loader refuses a program that names a newer system than itself (5.1).
        for what, version in (("operating system", image.os_version), ("subsystem", image.subsystem_version)):
            check(version <= XP_VERSION, f"setup.exe's {what} version is {version[0]}.{version[1]}, newer than XP's 5.1")
        resources = image.resources()
        manifests = [(name, data) for (kind, name, _), data in resources.items() if kind == RT_MANIFEST]
        check([name for name, _ in manifests] == [1],
              f"the manifests are named {[name for name, _ in manifests]}, not 1 (the one a program's start reads)")
        strings = check_version(resource(resources, RT_VERSION, 1))
        sizes = check_icon(resources)
        systems = check_manifest(manifests[0][1])
    except TestFailure as failure:
        log(f"exe_resources: FAILED: {failure}")
        return 1
    log(f"exe_resources: {strings['ProductName']} {strings['ProductVersion']}, {strings['FileDescription']!r} by "
        f"{strings['CompanyName']}; icon {sizes}; manifest for {', '.join(systems)}")
    log("exe_resources: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
