// A multiple choice over the allergies or the chronic conditions of the master list; a
// name that matches none can be created on the spot (that needs the back end).
import Autocomplete, { createFilterOptions } from '@mui/material/Autocomplete';
import Chip from '@mui/material/Chip';
import TextField from '@mui/material/TextField';
import { useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { toast } from 'sonner';
import { clinicalKeys, useClinicalConditions } from './clinical-queries';
import { createClinicalCondition, type ClinicalConditionRef } from './clinical-record';

export interface ConditionPickerProps {
  type: string;
  label: string;
  value: readonly ClinicalConditionRef[];
  onChange: (value: ClinicalConditionRef[]) => void;
}

type Option = ClinicalConditionRef & { create?: string };
const filter = createFilterOptions<Option>({ stringify: (o) => o.name });

export const createLabel = (typed: string) => `Crear "${typed.trim()}"`;
export const createFailedText = (message: string) => `No se pudo crear (¿sin conexión?): ${message}`;

export function ConditionPicker({ type, label, value, onChange }: ConditionPickerProps) {
  const queryClient = useQueryClient();
  const conditions = useClinicalConditions();
  const [created, setCreated] = useState<ClinicalConditionRef[]>([]);
  const options: Option[] = [...(conditions.data ?? []), ...created]
    .filter((c, i, all) => c.type === type && all.findIndex((o) => o.id === c.id) === i)
    .map(({ id, name }) => ({ id, type, name }));

  const create = async (typed: string) => {
    try {
      const condition = await createClinicalCondition(type, typed);
      const ref = { id: condition.id, type: condition.type, name: condition.name };
      setCreated((list) => [...list, ref]);
      onChange([...value, ref]);
      void queryClient.invalidateQueries({ queryKey: clinicalKeys.conditions });
    } catch (error) {
      toast.error(createFailedText(error instanceof Error ? error.message : String(error)));
    }
  };

  return (
    <Autocomplete<Option, true, false, false>
      multiple
      size="small"
      options={options}
      value={value.map((c) => ({ ...c }))}
      loading={conditions.isLoading}
      loadingText="Cargando…"
      noOptionsText="Sin coincidencias. Escriba el nombre para crearla."
      isOptionEqualToValue={(a, b) => a.id === b.id}
      getOptionLabel={(o) => (o.create !== undefined ? createLabel(o.create) : o.name)}
      filterOptions={(list, state) => {
        const found = filter(list, state);
        const typed = state.inputValue.trim();
        const exists = list.some((o) => o.name.toLowerCase() === typed.toLowerCase());
        return typed && !exists ? [...found, { id: '', type, name: typed, create: typed }] : found;
      }}
      onChange={(_event, next) => {
        const toCreate = next.find((o) => o.create !== undefined);
        const chosen = next.filter((o) => o.create === undefined).map(({ id, type: t, name }) => ({ id, type: t, name }));
        if (toCreate?.create) {
          onChange(chosen);
          void create(toCreate.create);
        } else {
          onChange(chosen);
        }
      }}
      renderValue={(selected, getItemProps) =>
        selected.map((o, index) => {
          const { key, ...itemProps } = getItemProps({ index });
          return <Chip key={key} size="small" label={o.name} {...itemProps} />;
        })}
      renderInput={(params) => <TextField {...params} label={label} placeholder="Buscar o crear…" />}
    />
  );
}
