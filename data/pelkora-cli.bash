# bash completion for pelkora-cli: verbs, their options (also --option=VALUE),
# archives, destination folders and mount points, and the files to pack.

# The options VERB takes; those with a value end in "=" in their long form.
_pelkora_cli_options()
{
    local options='-q --quiet -h --help'
    case $1 in
        list) options+=' -l --long -j --json -J --json-lines -x --exclude=' ;;
        extract) options+=' -C --directory= -O --to-stdout -k --keep-existing -o --overwrite -v --verbose
            -f --force -x --exclude= --keep-broken' ;;
        info) options+=' -j --json' ;;
        create) options+=' -0 -1 -2 -3 -4 -5 -6 -7 -8 -9 --follow' ;;
        update) options+=' -0 -1 -2 -3 -4 -5 -6 -7 -8 -9 --follow -o --output= --remove=' ;;
        mount) options+=' -f --foreground --cache-size=' ;;
    esac
    echo "$options"
}

# The long name of the option that word $2 of verb $1 leaves waiting for its
# value in the next word (short options may be bundled: -kC DIR), if any.
_pelkora_cli_waiting_option()
{
    local verb=$1 word=$2 letters i
    case $verb,$word in
        extract,-C | extract,--directory) echo directory ;;
        list,-x | list,--exclude | extract,-x | extract,--exclude) echo exclude ;;
        update,-o | update,--output) echo output ;;
        update,--remove) echo remove ;;
        mount,--cache-size) echo cache-size ;;
        *,--*) ;;
        *,-?*)
            letters=${word#-}
            for ((i = 0; i < ${#letters}; i++)); do
                case $verb,${letters:i:1} in
                    extract,C | extract,x | list,x | update,o)
                        # The rest of the word, if any, is the value.
                        ((i + 1 == ${#letters})) && _pelkora_cli_waiting_option "$verb" "-${letters:i:1}"
                        return
                        ;;
                esac
            done
            ;;
    esac
}

_pelkora_cli()
{
    local cur prev words cword split
    _init_completion -s || return

    # The verb, the arguments after it that are not options or their values,
    # and whether extract was given its folder by -C or writes to stdout.
    local verb="" word waiting="" options_end="" elsewhere="" i
    local -a positional=()
    for ((i = 1; i < cword; i++)); do
        word=${words[i]}
        if [[ -n $waiting ]]; then
            waiting=""
            continue
        fi
        if [[ -z $verb ]]; then
            case $word in
                list | extract | test | info | create | update | mount | umount) verb=$word ;;
            esac
            continue
        fi
        if [[ -n $options_end || $word != -?* ]]; then
            positional+=("$word")
            continue
        fi
        case $word in
            --) options_end=1; continue ;;
            --directory* | --to-stdout) elsewhere=1 ;;
            --*) ;;
            -*[CO]*) [[ $verb == extract ]] && elsewhere=1 ;;
        esac
        waiting=$(_pelkora_cli_waiting_option "$verb" "$word")
    done

    # The value of an option: after it, or after its "=" (split off above).
    if [[ -z $waiting && $split == true ]]; then
        waiting=$(_pelkora_cli_waiting_option "$verb" "$prev")
    fi
    case $waiting in
        directory) _filedir -d; return ;;
        output) _filedir big; return ;;
        exclude | remove | cache-size) return ;;
    esac

    if [[ -z $verb ]]; then
        COMPREPLY=($(compgen -W 'list extract test info create update mount umount -q --quiet -h --help --version' -- "$cur"))
        return
    fi
    if [[ -z $options_end && $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(_pelkora_cli_options "$verb")" -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi
    case $verb,${#positional[@]} in
        umount,0) _filedir -d ;; # DIR
        umount,*) ;;
        *,0) _filedir big ;; # ARCHIVE (OUT.big for create)
        mount,1) _filedir -d ;; # DIR
        extract,1) [[ -z $elsewhere ]] && _filedir -d ;; # DEST; NAMEs after it
        create,* | update,*) _filedir ;; # DIR|FILE
    esac
}
complete -F _pelkora_cli pelkora-cli
