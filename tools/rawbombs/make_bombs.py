#!/usr/bin/env python3
"""Writes mzML files whose one compressed array declares 200 values and inflates to far
more (1 GiB by default), for measuring what the reader spends on them:

    tools/rawbombs/make_bombs.py OUTDIR [--mib N]
    /usr/bin/time -v build/tools/rawdump/rawdump OUTDIR/zlib-f32.mzML

One file per road through the decoder: 32-bit floats (inflated straight into the
arrays), 64-bit integers (inflated into scratch memory), and the three numeric
compressions followed by zlib; and a valid file of 200 values for comparison.
"""
import argparse
import base64
import os
import struct
import zlib

MIB = 1 << 20


def zero_bomb(mib):
    """A zlib stream of mib MiB of zeros, made in milliseconds: after a full flush one
    MiB of zeros deflates to the same bytes every time."""
    zeros = bytes(MIB)
    c = zlib.compressobj(9)
    first = c.compress(zeros) + c.flush(zlib.Z_FULL_FLUSH)
    block = c.compress(zeros) + c.flush(zlib.Z_FULL_FLUSH)
    end = c.flush()[:-4]
    adler = 1
    for _ in range(mib):
        adler = zlib.adler32(zeros, adler)
    return first + block * (mib - 1) + end + struct.pack(">I", adler)


def array(data, params, role):
    b64 = base64.b64encode(data).decode()
    cv = "".join('<cvParam cvRef="MS" accession="%s" name="%s"/>\n' % p for p in params)
    return ('<binaryDataArray encodedLength="%d">\n%s<cvParam cvRef="MS" accession="%s" name="%s"/>\n'
            '<binary>%s</binary>\n</binaryDataArray>\n' % (len(b64), cv, role[0], role[1], b64))


MZ = ("MS:1000514", "m/z array")
IN = ("MS:1000515", "intensity array")
F64 = [("MS:1000523", "64-bit float"), ("MS:1000576", "no compression")]
F32 = [("MS:1000521", "32-bit float"), ("MS:1000576", "no compression")]


def document(mz, intensity):
    spectrum = ('<spectrum index="0" id="scan=1" defaultArrayLength="200">\n'
                '<cvParam cvRef="MS" accession="MS:1000511" name="ms level" value="1"/>\n'
                '<scanList count="1">\n<scan>\n<cvParam cvRef="MS" accession="MS:1000016" '
                'name="scan start time" value="1" unitAccession="UO:0000031"/>\n</scan>\n</scanList>\n'
                '<binaryDataArrayList count="2">\n' + mz + intensity + '</binaryDataArrayList>\n</spectrum>\n')
    return ('<?xml version="1.0" encoding="utf-8"?>\n<mzML xmlns="http://psi.hupo.org/ms/mzml" version="1.1.0">\n'
            '<run id="r">\n<spectrumList count="1">\n' + spectrum + '</spectrumList>\n</run>\n</mzML>\n')


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("outdir")
    ap.add_argument("--mib", type=int, default=1024)
    a = ap.parse_args()
    os.makedirs(a.outdir, exist_ok=True)
    bomb = zero_bomb(a.mib)
    mzs = struct.pack("<200d", *[100.0 + i for i in range(200)])
    ints = struct.pack("<200f", *[10.0 * i for i in range(200)])
    plain_mz = array(mzs, F64, MZ)
    zlib_cv = ("MS:1000574", "zlib compression")
    files = {
        "valid-zlib-f32": array(zlib.compress(ints), [("MS:1000521", "32-bit float"), zlib_cv], IN),
        "zlib-f32": array(bomb, [("MS:1000521", "32-bit float"), zlib_cv], IN),
        "zlib-i64": array(bomb, [("MS:1000522", "64-bit integer"), zlib_cv], IN),
        "numpress-linear-zlib": array(bomb, [("MS:1002746", "linear prediction, zlib")], IN),
        "numpress-pic-zlib": array(bomb, [("MS:1002747", "positive integer, zlib")], IN),
        "numpress-slof-zlib": array(bomb, [("MS:1002748", "short logged float, zlib")], IN),
    }
    for name, intensity in files.items():
        path = os.path.join(a.outdir, name + ".mzML")
        with open(path, "w") as f:
            f.write(document(plain_mz, intensity))
        print("%s\t%d bytes" % (path, os.path.getsize(path)))


if __name__ == "__main__":
    main()
