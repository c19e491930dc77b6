#!/usr/bin/env bash
# Fetches resources that are not kept in git. Nothing is needed yet.
set -euo pipefail
