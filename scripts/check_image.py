#!/usr/bin/env python3
"""Prints the file table of a saved module flash image and checks every recording's bytes
against the WAV files of the folder that was downloaded. Exit status 0 when all match."""
import os
import struct
import sys

FORMATS = {0: "11025 Hz 8-bit", 1: "11025 Hz 16-bit", 2: "22050 Hz 16-bit", 3: "11025 Hz 4-bit"}


def audio_of(path):
    """The bytes of a WAV file's data chunk, found by walking its chunks."""
    with open(path, "rb") as f:
        data = f.read()
    pos = 12
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        if tag == b"data":
            return data[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    return None


def ntfs_order(name):
    """An NTFS folder's order: UTF-16 code units after simple upper-casing, ties by the name."""
    def units(text):
        return text.encode("utf-16-be", "surrogatepass")
    upper = "".join(c.upper() if len(c.upper()) == 1 else c for c in name)
    return units(upper), units(name)


def listed(folder):
    names = [n for n in os.listdir(folder)
             if not n.startswith(".") and os.path.isfile(os.path.join(folder, n))]
    return sorted(names, key=ntfs_order)


def main(image_path, folder):
    image = open(image_path, "rb").read()
    header = image[0x1000:0x1008]
    count = header[1]
    ok = header == image[0x1008:0x1010] and header[0] == sum(header[1:]) % 256
    print(f"file table: {count} recordings, header {'ok' if ok else 'BAD'}")
    names = listed(folder)
    for n in range(count):
        entry = image[0x1010 + 16 * n:0x1018 + 16 * n]
        start = int.from_bytes(entry[1:4], "big")
        end = int.from_bytes(entry[4:7], "big")
        entry_ok = entry == image[0x1018 + 16 * n:0x1020 + 16 * n] and entry[7] == sum(entry[:7]) % 256
        name = names[n] if n < len(names) else "?"
        audio = audio_of(os.path.join(folder, name)) if n < len(names) else None
        match = audio is not None and image[start:end] == audio[:end - start] and end - start == len(audio)
        ok = ok and entry_ok and match
        print(f"  {n + 1:3}  {FORMATS.get(entry[0], 'format ?'):16} 0x{start:06X}-0x{end:06X}"
              f"  {end - start:7} bytes  {name:32} {'match' if match and entry_ok else 'MISMATCH'}")
    print("every recording matches its file" if ok else "the image does NOT match the files")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
