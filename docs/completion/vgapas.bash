# Bash completion for brakto, trimbel and testvorn. Installed once under each program's name, so
# that bash-completion loads it for whichever of them is typed first.

_vgapas_converter() {
  local cur prev program
  program=${COMP_WORDS[0]##*/}
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  case $prev in
    -o|--output)
      COMPREPLY=($(compgen -f -X '!*.@(pas|PAS|inc|INC)' -- "$cur") $(compgen -d -- "$cur"))
      [[ -z $cur || $cur == - ]] && COMPREPLY+=(-)
      return
      ;;
    -n|--name|-r|--rect)
      COMPREPLY=()
      return
      ;;
  esac
  if [[ $cur == -* ]]; then
    local options="-o --output= -n --name= --show -h --help -V --version"
    [[ $program == brakto ]] && options+=" -r --rect="
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    [[ ${COMPREPLY[0]} == *= ]] && compopt -o nospace
    return
  fi
  COMPREPLY=($(compgen -f -X '!*.@(pcx|PCX)' -- "$cur") $(compgen -d -- "$cur"))
}

_vgapas_testvorn() {
  COMPREPLY=($(compgen -W "-h --help -V --version" -- "${COMP_WORDS[COMP_CWORD]}"))
}

complete -o filenames -F _vgapas_converter brakto trimbel
complete -F _vgapas_testvorn testvorn
