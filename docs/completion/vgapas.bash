# Bash completion for brakto, trimbel and testvorn. Installed once under each program's name, so
# that bash-completion loads it for whichever of them is typed first. It needs nothing of
# bash-completion's: without that package, `source` this file from ~/.bashrc.

# The options of `program`; those that take their value behind "=" end in "=".
_vgapas_options() {
  case $1 in
    brakto)
      echo "-o --output= -n --name= -f --format= -r --rect= --grid= --skip-blank --split" \
        "--palette= --nearest --show -h --help -V --version"
      ;;
    trimbel)
      echo "-o --output= -n --name= -f --format= --palette= --nearest --show -h --help -V" \
        "--version"
      ;;
    *) echo "-h --help -V --version" ;;
  esac
}

# What the value of `option` is: output (the file written, or - for the standard output), form
# (one of the forms), palette (a picture or palette file), none (a name or numbers: nothing to
# offer); nothing for an option without a value.
_vgapas_value() {
  case $1 in
    -o | --output) echo output ;;
    -f | --format) echo form ;;
    --palette) echo palette ;;
    -n | --name | -r | --rect | --grid) echo none ;;
  esac
}

# The file names the form given on the line so far is written to: a Pascal file for asm and
# const (the default), a C header for c, raw bytes for bin.
_vgapas_output_pattern() {
  local form=asm k
  for ((k = 1; k < COMP_CWORD; k++)); do
    case ${COMP_WORDS[k]} in
      -f | --format)
        form=${COMP_WORDS[k + 1]}
        [[ $form == = ]] && form=${COMP_WORDS[k + 2]}
        ;;
      --format=*) form=${COMP_WORDS[k]#--format=} ;;
      -f?*) form=${COMP_WORDS[k]#-f} ;;
    esac
  done
  case $form in
    c) echo '*.@(h|H|c|C)' ;;
    bin) echo '*.@(bin|BIN)' ;;
    *) echo '*.@(pas|PAS|inc|INC)' ;;
  esac
}

# Adds the files whose names match the extended pattern `pattern`, and the folders, that begin
# with `cur`. extglob is switched on for this alone and left as it was found.
_vgapas_files() {
  local pattern=$1 cur=$2 extglob_was=-u line
  shopt -q extglob && extglob_was=-s
  shopt -s extglob
  while IFS= read -r line; do COMPREPLY+=("$line"); done < <(
    compgen -f -X "!$pattern" -- "$cur"
    compgen -d -- "$cur"
  )
  shopt "$extglob_was" extglob
  compopt -o filenames
}

_vgapas() {
  local program=${COMP_WORDS[0]##*/} i=$COMP_CWORD
  local cur=${COMP_WORDS[i]} prev=${COMP_WORDS[i - 1]} prefix="" option=""
  COMPREPLY=()
  # bash cuts --option=value into three words at the "=" (COMP_WORDBREAKS): the option is the
  # word before the "=". Where "=" is no break, it is the part before it.
  if [[ $cur == = ]]; then
    option=$prev cur=""
  elif [[ $prev == = ]] && ((i >= 2)); then
    option=${COMP_WORDS[i - 2]}
  elif [[ $cur == --*=* ]]; then
    option=${cur%%=*} prefix=${cur%%=*}= cur=${cur#*=}
  elif [[ -n $(_vgapas_value "$prev") ]]; then
    option=$prev
  fi

  local options_ended=0 word
  for word in "${COMP_WORDS[@]:1:i-1}"; do [[ $word == -- ]] && options_ended=1; done

  if [[ -n $option ]] && ((!options_ended)); then
    case $(_vgapas_value "$option") in
      output)
        _vgapas_files "$(_vgapas_output_pattern)" "$cur"
        [[ -z $cur || $cur == - ]] && COMPREPLY+=(-)
        ;;
      palette) _vgapas_files '*.@(pcx|PCX|png|PNG|gpl|GPL|pal|PAL)' "$cur" ;;
      form)
        local form
        while IFS= read -r form; do COMPREPLY+=("$form"); done < <(
          compgen -W "asm const c bin" -- "$cur"
        )
        ;;
    esac
  elif [[ $cur == -* ]] && ((!options_ended)); then
    local opt
    while IFS= read -r opt; do COMPREPLY+=("$opt"); done < <(
      compgen -W "$(_vgapas_options "$program")" -- "$cur"
    )
    [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace
  elif [[ $program != testvorn ]]; then
    # The picture: a PCX or PNG file, or - for the standard input.
    _vgapas_files '*.@(pcx|PCX|png|PNG)' "$cur"
    [[ -z $cur ]] && ((!options_ended)) && COMPREPLY+=(-)
  fi

  if [[ -n $prefix ]]; then
    local k
    for k in "${!COMPREPLY[@]}"; do COMPREPLY[k]=$prefix${COMPREPLY[k]}; done
  fi
}

complete -F _vgapas brakto trimbel testvorn
