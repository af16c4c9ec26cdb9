#!/bin/sh
# Creates the stand-in's test certificates in $1: a test CA with a server certificate for
# 127.0.0.1/localhost, and a second, unrelated CA with its own server certificate.
set -eu
out="$1"
mkdir -p "$out"
cd "$out"
ext="$(mktemp)"
trap 'rm -f "$ext"' EXIT
printf '%s\n' "basicConstraints=critical,CA:FALSE" "keyUsage=critical,digitalSignature,keyEncipherment" \
  "extendedKeyUsage=serverAuth" "subjectAltName=IP:127.0.0.1,DNS:localhost" > "$ext"
make_pair() {  # $1 = prefix, $2 = CA name
  openssl ecparam -name prime256v1 -genkey -noout -out "$1ca.key" 2>/dev/null
  openssl req -x509 -new -key "$1ca.key" -sha256 -days 3650 -subj "/O=TarnekVPN development/CN=$2" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" -out "$1ca.pem"
  openssl ecparam -name prime256v1 -genkey -noout -out "$1server.key" 2>/dev/null
  openssl req -new -key "$1server.key" -subj "/O=TarnekVPN development/CN=127.0.0.1" -out "$1server.csr"
  openssl x509 -req -in "$1server.csr" -CA "$1ca.pem" -CAkey "$1ca.key" -CAcreateserial -sha256 -days 825 \
    -extfile "$ext" -out "$1server.pem" 2>/dev/null
  rm -f "$1server.csr" "$1ca.srl"
  chmod 600 "$1ca.key" "$1server.key"
}
make_pair "" "Tarnek dev service test CA"
make_pair "other_" "Tarnek unpinned test CA"
