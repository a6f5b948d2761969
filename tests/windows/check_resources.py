#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Reads Therminel.exe's resources back with icoutils' wrestool and checks
them: the icon, the manifest and the version block, value by value.

    check_resources.py THERMINEL_EXE ICON_FILE
"""
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET

ENGLISH_US = 1033

# The version block: its fixed part and its one string table.
FIXED = {
    'signature': 0xFEEF04BD,
    'file_version': (1, 1, 4876, 20076),
    'product_version': (1, 1, 0, 0),
    'flags_mask': 0x3F,
    'flags': 0,
    'os': 4,          # VOS__WINDOWS32
    'type': 1,        # VFT_APP
    'subtype': 0,
    'date': (0, 0),
}
STRING_TABLE_KEY = '041103A4'
STRINGS = {
    'FileDescription': 'ﾊｰﾄﾞﾃﾞｨｽｸのSMART情報から温度をグラフ化',
    'FileVersion': '1.1.0.0',
    'ProductVersion': '1.1',
    'ProductName': 'Therminel',
    'InternalName': 'Therminel',
    'LegalCopyright': 'Copyright © 2026 Therminel developers',
    'LegalTrademarks': 'Therminel',
    'OriginalFilename': 'Therminel.exe',
}
TRANSLATION = [(0x0411, 0x03A4)]

ASM_V1 = '{urn:schemas-microsoft-com:asm.v1}'
ASM_V3 = '{urn:schemas-microsoft-com:asm.v3}'

failures = []


def check(what, got, expected):
    if got != expected:
        failures.append(f'{what}: got {got!r}, expected {expected!r}')


def wrestool(exe, *args):
    return subprocess.run(['wrestool', *args, exe], check=True, capture_output=True).stdout


def resource_list(exe):
    """(type, name, language) of every resource, as wrestool -l names them."""
    out = []
    for line in wrestool(exe, '-l').decode().splitlines():
        fields = dict(part.split('=', 1) for part in line.split() if part.startswith('--'))
        out.append((fields['--type'], fields['--name'].strip("'"), int(fields['--language'])))
    return out


def parse_version_node(data, offset):
    """One VS_VERSIONINFO-style node: (key, value bytes, value type, children, end)."""
    length, value_length, value_type = struct.unpack_from('<HHH', data, offset)
    end = offset + length
    pos = offset + 6
    key_end = pos
    while data[key_end:key_end + 2] != b'\0\0':
        key_end += 2
    key = data[pos:key_end].decode('utf-16-le')
    pos = (key_end + 2 + 3) & ~3
    # For text values the length counts UTF-16 units, for binary ones bytes.
    size = value_length * 2 if value_type == 1 else value_length
    value = data[pos:pos + size]
    pos = (pos + size + 3) & ~3
    children = []
    while pos < end:
        child = parse_version_node(data, pos)
        children.append(child)
        pos = (child[4] + 3) & ~3
    return key, value, value_type, children, end


def check_version(data):
    key, value, _, children, _ = parse_version_node(data, 0)
    check('version root key', key, 'VS_VERSION_INFO')
    fields = struct.unpack_from('<13I', value)
    got = {
        'signature': fields[0],
        'file_version': (fields[2] >> 16, fields[2] & 0xFFFF, fields[3] >> 16, fields[3] & 0xFFFF),
        'product_version': (fields[4] >> 16, fields[4] & 0xFFFF, fields[5] >> 16, fields[5] & 0xFFFF),
        'flags_mask': fields[6],
        'flags': fields[7],
        'os': fields[8],
        'type': fields[9],
        'subtype': fields[10],
        'date': (fields[11], fields[12]),
    }
    for name, expected in FIXED.items():
        check(f'fixed {name}', got[name], expected)

    blocks = {child[0]: child for child in children}
    check('version blocks', sorted(blocks), ['StringFileInfo', 'VarFileInfo'])
    tables = blocks.get('StringFileInfo', (None, None, None, []))[3]
    check('string tables', [t[0] for t in tables], [STRING_TABLE_KEY])
    if tables:
        strings = {}
        for name, raw, _, _, _ in tables[0][3]:
            strings[name] = raw.decode('utf-16-le').rstrip('\0')
        for name in sorted(set(STRINGS) | set(strings)):
            check(f'string {name}', strings.get(name), STRINGS.get(name))
    var = blocks.get('VarFileInfo', (None, None, None, []))[3]
    check('VarFileInfo entries', [v[0] for v in var], ['Translation'])
    if var:
        raw = var[0][1]
        pairs = [struct.unpack_from('<HH', raw, i) for i in range(0, len(raw), 4)]
        check('translation', pairs, TRANSLATION)


def check_manifest(data):
    check('manifest declaration', data.split(b'?>', 1)[0] + b'?>',
          b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>')
    root = ET.fromstring(data)
    check('manifest root', (root.tag, dict(root.attrib)), (ASM_V1 + 'assembly', {'manifestVersion': '1.0'}))
    check('manifest elements', [child.tag for child in root], [ASM_V1 + 'assemblyIdentity', ASM_V3 + 'trustInfo'])
    identity = root.find(ASM_V1 + 'assemblyIdentity')
    check('assembly identity', dict(identity.attrib) if identity is not None else None,
          {'type': 'win32', 'name': 'Therminel', 'version': '1.0.0.255', 'processorArchitecture': 'X86'})
    # The trust block holds one path down to requestedExecutionLevel, nothing beside it.
    path = []
    node = root.find(ASM_V3 + 'trustInfo')
    while node is not None:
        kids = list(node)
        path.append((node.tag.split('}')[-1], len(kids)))
        last = node
        node = kids[0] if kids else None
    check('trust block', path, [('trustInfo', 1), ('security', 1), ('requestedPrivileges', 1),
                                 ('requestedExecutionLevel', 0)])
    check('execution level', dict(last.attrib), {'level': 'requireAdministrator'})


def check_icon(exe, icon_file):
    group = wrestool(exe, '-x', '--raw', '--type=14', '--name=MAINICON')
    _, kind, count = struct.unpack_from('<HHH', group)
    check('icon group', (kind, count), (1, 1))
    width, height, colours, _, _, bits, size, ident = struct.unpack_from('<BBBBHHIH', group, 6)
    check('icon image', (width, height, colours, bits), (32, 32, 16, 4))
    image = wrestool(exe, '-x', '--raw', '--type=3', f'--name={ident}')
    with open(icon_file, 'rb') as f:
        ico = f.read()
    ico_size, ico_offset = struct.unpack_from('<II', ico, 6 + 8)
    check('icon bytes', image, ico[ico_offset:ico_offset + ico_size])
    check('icon image size', size, len(image))


def main():
    exe, icon_file = sys.argv[1], sys.argv[2]
    resources = resource_list(exe)
    own = [(t, n, lang) for t, n, lang in resources if t in ('14', '16', '24')]
    check('resources', sorted(own), sorted([('14', 'MAINICON', ENGLISH_US), ('16', '1', ENGLISH_US),
                                            ('24', '1', ENGLISH_US)]))
    check_manifest(wrestool(exe, '-x', '--raw', '--type=24', '--name=1'))
    check_version(wrestool(exe, '-x', '--raw', '--type=16', '--name=1'))
    check_icon(exe, icon_file)
    for failure in failures:
        print('FAIL', failure)
    if failures:
        return 1
    print(f'resources of {exe}: as expected')
    return 0


if __name__ == '__main__':
    sys.exit(main())
