# Bash completion for quillora-cli: commands, their options, files, the catalogue's websites, and the
# field names, categories and languages of the website chosen with --website.

# The candidates on standard input, one a line, that begin with what is typed, quoted for the shell
# unless the word was begun with a quote.
_quillora_cli_reply() {
    local typed candidate quoted=true
    case "$cur" in
    \"* | \'*) typed=${cur:1} quoted=false ;;
    *) typed=$(dequote "$cur") ;;
    esac
    COMPREPLY=()
    while IFS= read -r candidate; do
        if [[ -n $candidate && $candidate == "$typed"* ]]; then
            $quoted && candidate=$(printf '%q' "$candidate")
            COMPREPLY+=("$candidate")
        fi
    done
}

_quillora_cli_websites() {
    _quillora_cli_reply < <(quillora-cli --quiet websites 2>/dev/null | sed 's/  (.*$//')
}

# The fields of the websites given with --website, one JSON object a line.
_quillora_cli_fields() {
    local website
    for website in "${websites[@]}"; do
        quillora-cli --quiet websites show "$website" --json 2>/dev/null | sed 's/{"caption":/\n&/g'
    done
}

# The names of the fields of the websites' own, as --field takes them.
_quillora_cli_field_names() {
    _quillora_cli_reply < <(_quillora_cli_fields | grep -o '"option":"--field [^"]*=\.\.\."' |
        sed 's/^"option":"--field //; s/\.\.\."$//' | sort -u)
    compopt -o nospace 2>/dev/null
}

# The choices of the field that the option ($1: --category or --language) gives, by the names shown.
_quillora_cli_choices() {
    _quillora_cli_reply < <(_quillora_cli_fields | grep -F "\"option\":\"$1\"" | grep -o '"choices":\[.*\]' |
        grep -o '"name":"\([^"\\]\|\\.\)*"' | sed 's/^"name":"//; s/"$//; s/\\"/"/g; s/\\\\/\\/g')
}

_quillora_cli() {
    local cur prev words cword
    _init_completion || return

    local commands="add list show edit remove reset move clear upload report websites account catalogue
        run-script languages help"
    local item="--title --description --tags --category --language --field"
    local command="" sub="" i
    local -a websites=()
    for ((i = 1; i < cword; i++)); do
        case "${words[i]}" in
        --website) ((i + 1 < cword)) && websites+=("$(dequote "${words[i + 1]}")") ;;
        --website=*) websites+=("$(dequote "${words[i]#--website=}")") ;;
        esac
    done
    for ((i = 1; i < cword; i++)); do
        case "${words[i]}" in
        --website | --batch | --file | --catalogue | --title | --description | --tags | --category | \
            --language | --field | --username | --rows | --limit-rate | --method | --key | --sign | --version | \
            --public-key)
            ((i++)) # its value
            ;;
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
    --batch | --file | --catalogue | --sign) _filedir; return ;;
    --method) COMPREPLY=($(compgen -W "twofish blowfish aes none" -- "$cur")); return ;;
    --category | --language) _quillora_cli_choices "$prev"; return ;;
    --field) _quillora_cli_field_names; return ;;
    --title | --description | --tags | --username | --rows | --limit-rate | --key | --version | --public-key)
        return ;;
    esac

    case "$command" in
    "") COMPREPLY=($(compgen -W "$commands --help --version --quiet --debug" -- "$cur")) ;;
    help)
        case "$sub" in
        "") COMPREPLY=($(compgen -W "$commands" -- "$cur")) ;;
        websites) COMPREPLY=($(compgen -W "show" -- "$cur")) ;;
        account) COMPREPLY=($(compgen -W "set verify forget list" -- "$cur")) ;;
        catalogue) COMPREPLY=($(compgen -W "list update check pack unpack keygen verify" -- "$cur")) ;;
        esac
        ;;
    add)
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "--website $item --batch --help" -- "$cur"))
        else
            _filedir
        fi
        ;;
    edit) COMPREPLY=($(compgen -W "--website --file $item --batch --help" -- "$cur")) ;;
    list | show | report) COMPREPLY=($(compgen -W "--batch --json --help" -- "$cur")) ;;
    remove | reset) COMPREPLY=($(compgen -W "--batch --help" -- "$cur")) ;;
    move)
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "--batch --help" -- "$cur"))
        elif [[ -n $sub ]]; then
            COMPREPLY=($(compgen -W "up down" -- "$cur"))
        fi
        ;;
    clear) COMPREPLY=($(compgen -W "--yes --batch --help" -- "$cur")) ;;
    upload) COMPREPLY=($(compgen -W "--rows --dry-run --json --limit-rate --batch --help" -- "$cur")) ;;
    languages) COMPREPLY=($(compgen -W "--help" -- "$cur")) ;;
    websites)
        if [[ -z $sub ]]; then
            COMPREPLY=($(compgen -W "show --json --help" -- "$cur"))
        elif [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "--json --help" -- "$cur"))
        else
            _quillora_cli_websites
        fi
        ;;
    account)
        if [[ -z $sub ]]; then
            COMPREPLY=($(compgen -W "set verify forget list" -- "$cur"))
        elif [[ $cur == -* ]]; then
            case "$sub" in
            set | verify) COMPREPLY=($(compgen -W "--username --password-stdin --help" -- "$cur")) ;;
            *) COMPREPLY=($(compgen -W "--help" -- "$cur")) ;;
            esac
        elif [[ $sub != list ]]; then
            _quillora_cli_websites
        fi
        ;;
    catalogue)
        if [[ -z $sub ]]; then
            COMPREPLY=($(compgen -W "list update check pack unpack keygen verify" -- "$cur"))
        elif [[ $cur == -* ]]; then
            case "$sub" in
            list) COMPREPLY=($(compgen -W "--json --help" -- "$cur")) ;;
            update) COMPREPLY=($(compgen -W "--now --help" -- "$cur")) ;;
            pack)
                COMPREPLY=($(compgen -W "--method --no-compress --key --sign --version --help" -- "$cur"))
                ;;
            unpack) COMPREPLY=($(compgen -W "--key --help" -- "$cur")) ;;
            verify) COMPREPLY=($(compgen -W "--public-key --help" -- "$cur")) ;;
            *) COMPREPLY=($(compgen -W "--help" -- "$cur")) ;;
            esac
        elif [[ $sub != update ]]; then
            _filedir
        fi
        ;;
    run-script)
        COMPREPLY=($(compgen -W "--website --file --catalogue $item --username --password-stdin --verify-login
            --help" -- "$cur"))
        ;;
    esac
} &&
    complete -F _quillora_cli quillora-cli
