#!/bin/bash
# Checks that no folder of src/ includes a header of a folder above it. The folders stand in
# layers, lowest first; a folder may include its own headers and those of lower layers, never
# those of its own layer's other folders or of a higher layer. A folder that is in no layer fails
# the check, so a new folder has to be placed here.
#   scripts/check_layers.sh [src folder]
set -u
src=${1:-$(dirname "$0")/../src}

declare -A layer=(
  [common]=0
  [platform]=1
  [data]=2
  [toolkit]=3
  [dialogs]=4 [report]=4 [richtext]=4 [tree]=4
  [grid]=5
  [app]=6
)

status=0
for dir in "$src"/*/; do
  folder=$(basename "$dir")
  if [[ -z ${layer[$folder]+x} ]]; then
    echo "src/$folder is in no layer (scripts/check_layers.sh)"
    status=1
    continue
  fi
  while IFS=: read -r file line text; do
    target=${text#*\"}
    target=${target%%/*}
    [[ $target == "$folder" ]] && continue
    [[ -z ${layer[$target]+x} ]] && continue   # a header beside the file, not a folder of src/
    if (( layer[$target] >= layer[$folder] )); then
      echo "${file#"$src"/}:$line: src/$folder includes src/$target/ (${text})"
      status=1
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"/]+/' "$dir")
done
if (( status == 0 )); then
  echo "Layers: no folder includes a higher one."
fi
exit $status
