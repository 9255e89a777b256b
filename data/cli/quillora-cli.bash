# Bash completion for quillora-cli: commands, their options, files and the catalogue's websites.

_quillora_cli_websites() {
    local IFS=$'\n'
    COMPREPLY=($(compgen -W "$(quillora-cli --quiet websites 2>/dev/null | sed 's/  (needs an account)$//')" -- "$cur"))
    COMPREPLY=("${COMPREPLY[@]// /\\ }")
}

_quillora_cli() {
    local cur prev words cword
    _init_completion || return

    local commands="add list show edit remove reset move clear upload report websites account catalogue
        run-script languages help"
    local item="--title --description --tags --category --language --field --batch"
    local command="" sub="" i
    for ((i = 1; i < cword; i++)); do
        case "${words[i]}" in
        -q | --quiet | --debug | -debug) ;;
        -*) ;;
        *)
            if [[ -z $command ]]; then
                command=${words[i]}
            elif [[ -z $sub ]]; then
                sub=${words[i]}
            fi
            ;;
        esac
    done

    case "$prev" in
    --website) _quillora_cli_websites; return ;;
    --batch | --file | --catalogue) _filedir; return ;;
    --title | --description | --tags | --category | --language | --field | --username | --rows | --method | --key)
        return ;;
    esac

    case "$command" in
    "") COMPREPLY=($(compgen -W "$commands --help --version --quiet --debug" -- "$cur")) ;;
    help) COMPREPLY=($(compgen -W "$commands" -- "$cur")) ;;
    add)
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "--website $item --help" -- "$cur"))
        else
            _filedir
        fi
        ;;
    edit) COMPREPLY=($(compgen -W "--website --file $item --help" -- "$cur")) ;;
    list | report) COMPREPLY=($(compgen -W "--batch --json --help" -- "$cur")) ;;
    show) COMPREPLY=($(compgen -W "--batch --json --help" -- "$cur")) ;;
    remove | reset) COMPREPLY=($(compgen -W "--batch --help" -- "$cur")) ;;
    move)
        if [[ -n $sub ]]; then
            COMPREPLY=($(compgen -W "up down --batch" -- "$cur"))
        fi
        ;;
    clear) COMPREPLY=($(compgen -W "--yes --batch --help" -- "$cur")) ;;
    upload) COMPREPLY=($(compgen -W "--rows --dry-run --json --limit-rate --batch --help" -- "$cur")) ;;
    websites)
        if [[ -z $sub ]]; then
            COMPREPLY=($(compgen -W "show --json --help" -- "$cur"))
        elif [[ $sub == show && $cur != -* ]]; then
            _quillora_cli_websites
        else
            COMPREPLY=($(compgen -W "--json" -- "$cur"))
        fi
        ;;
    account)
        if [[ -z $sub ]]; then
            COMPREPLY=($(compgen -W "set verify forget list" -- "$cur"))
        elif [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "--username --password-stdin --help" -- "$cur"))
        else
            _quillora_cli_websites
        fi
        ;;
    catalogue)
        if [[ -z $sub ]]; then
            COMPREPLY=($(compgen -W "list check pack unpack update" -- "$cur"))
        else
            _filedir
        fi
        ;;
    run-script)
        COMPREPLY=($(compgen -W "--website --file --catalogue $item --username --password-stdin --verify-login" \
            -- "$cur"))
        ;;
    esac
} &&
    complete -F _quillora_cli quillora-cli
