// The form frame of the kit: react-hook-form's provider around a bare form that
// neither validates natively nor lets the browser fill it.
import type { FormEventHandler, ReactNode } from 'react';
import { FormProvider, type FieldValues, type UseFormReturn } from 'react-hook-form';

export interface FormShellProps<T extends FieldValues> {
  children: ReactNode;
  methods: UseFormReturn<T>;
  onSubmit?: FormEventHandler<HTMLFormElement>;
}

export function FormShell<T extends FieldValues>({ children, methods, onSubmit }: FormShellProps<T>) {
  return (
    <FormProvider {...methods}>
      <form onSubmit={onSubmit} noValidate autoComplete="off">
        {children}
      </form>
    </FormProvider>
  );
}
