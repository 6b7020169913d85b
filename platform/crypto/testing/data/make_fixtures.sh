#!/usr/bin/env bash
# Makes the known-answer fixtures of the crypto tests with the openssl command line and
# a few lines of Python for CryptoAPI's byte order, independently of the code under
# test. The RSA keys are made once and kept; run again to remake the derived files.
set -euo pipefail
cd "$(dirname "$0")"

[ -f exchange_key.pem ] || openssl genrsa -out exchange_key.pem 1024
[ -f signature_key.pem ] || openssl genrsa -out signature_key.pem 512

# PUBLICKEYBLOB: BLOBHEADER(06 02 0000, algorithm) "RSA1" bitlen pubexp modulus(LE).
publickeyblob() {  # key.pem algorithm out
  python3 - "$1" "$2" "$3" <<'PY'
import re, struct, subprocess, sys
key, alg, out = sys.argv[1], int(sys.argv[2], 16), sys.argv[3]
text = subprocess.run(["openssl", "rsa", "-in", key, "-noout", "-modulus"],
                      check=True, capture_output=True, text=True).stdout
n = int(text.strip().split("=")[1], 16)
info = subprocess.run(["openssl", "rsa", "-in", key, "-noout", "-text"],
                      check=True, capture_output=True, text=True).stdout
e = int(re.search(r"publicExponent: (\d+)", info).group(1))
bits = n.bit_length()
blob = struct.pack("<BBHI", 6, 2, 0, alg) + b"RSA1" + struct.pack("<II", bits, e)
blob += n.to_bytes(bits // 8, "little")
open(out, "wb").write(blob)
PY
}
publickeyblob exchange_key.pem A400 exchange_key.publickeyblob
publickeyblob signature_key.pem 2400 signature_key.publickeyblob

# SIMPLEBLOB: BLOBHEADER(01 02 0000, session algorithm), A400, then the PKCS#1 v1.5
# type-2 encryption of the key bytes with the exchange key, byte-reversed.
openssl rsa -in exchange_key.pem -pubout -out exchange_pub.pem 2>/dev/null
simpleblob() {  # algorithm key-hex out
  printf '%s' "$2" | xxd -r -p > key.tmp
  openssl pkeyutl -encrypt -pubin -inkey exchange_pub.pem -pkeyopt rsa_padding_mode:pkcs1 \
    -in key.tmp -out wrapped.tmp
  python3 - "$1" "$3" <<'PY'
import struct, sys
alg, out = int(sys.argv[1], 16), sys.argv[2]
wrapped = open("wrapped.tmp", "rb").read()
open(out, "wb").write(struct.pack("<BBHII", 1, 2, 0, alg, 0xA400) + wrapped[::-1])
PY
  rm -f key.tmp wrapped.tmp
}
simpleblob 6801 0102030405060708090a0b0c0d0e0f10 rc4_128.simpleblob
simpleblob 6801 0102030405 rc4_40.simpleblob
simpleblob 6603 0123456789abcdeffedcba98765432108945cdef01234567 3des.simpleblob
rm -f exchange_pub.pem

# Cipher texts: the plain text under a 40-bit RC4 key (its 5 bytes and 11 zero salt
# bytes) and under the 3DES key (CBC, zero IV, PKCS#5 padding).
printf 'Zarno session keys restart with every final block.' > plain.txt
openssl enc -rc4 -provider legacy -provider default \
  -K 01020304050000000000000000000000 -in plain.txt -out rc4_40.cipher
openssl enc -des-ede3-cbc -provider legacy -provider default \
  -K 0123456789abcdeffedcba98765432108945cdef01234567 -iv 0000000000000000 \
  -in plain.txt -out 3des.cipher

# Signatures with the signature key, byte-reversed: the 36-byte MD5 || SHA-1 digest of
# the plain text signed without a DigestInfo, and its MD5 digest signed with one.
reverse() { python3 -c 'import sys; d=open(sys.argv[1],"rb").read(); open(sys.argv[1],"wb").write(d[::-1])' "$1"; }
openssl dgst -md5-sha1 -binary plain.txt > plain.md5sha1
openssl pkeyutl -sign -inkey signature_key.pem -pkeyopt digest:md5-sha1 \
  -in plain.md5sha1 -out plain_shamd5.signature
reverse plain_shamd5.signature
openssl dgst -md5 -sign signature_key.pem -out plain_md5.signature plain.txt
reverse plain_md5.signature

# Seeds of the key-blob fuzzer: its first byte picks how the rest is imported.
seeds=../../../../fuzz/corpus/crypto_blobs
mkdir -p "$seeds"
seed() { { printf "$2"; cat "$3"; } > "$seeds/$1"; }
seed exchange_key_base '\x00' exchange_key.publickeyblob
seed signature_key_enhanced '\x02' signature_key.publickeyblob
seed rc4_128_enhanced '\x01\x02\x00' rc4_128.simpleblob
seed rc4_40_base '\x01\x01\x00' rc4_40.simpleblob
seed 3des_enhanced '\x01\x02\x00' 3des.simpleblob
